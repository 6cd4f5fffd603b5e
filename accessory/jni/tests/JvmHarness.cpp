/*
 * Runs one real JVM inside the test process, loads the bridge into it and gives the tests short
 * helpers for building Java arguments, calling methods and reading back what the bridge called.
 * The JVM starts on the first env() call and is then shared by the whole process. The fixture's
 * setup makes that call, so helpers that use gEnv directly rely on it. Callbacks are read as text
 * from the Java class kirotest/Recorder. Each test runs in its own JNI local frame, with the
 * simulated stack, the recorder and the logs cleared beforehand.
 */
#include "JvmHarness.h"

#include <android/log.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// The JVM keeps what it allocates at start-up until the process ends; those blocks are its own,
// not the bridge's.
extern "C" const char* __lsan_default_suppressions() {
    // The sanitizer runtimes look up this hook and the two below by their exact names, hence the C
    // linkage. Each leak entry is matched against the function, source file or library names in
    // the allocation's stack.
    return "leak:os::malloc\nleak:os::realloc\nleak:libjava.so\nleak:libjli.so\nleak:libzip.so\nleak:libnio.so\n";
}

// The leak checker's scan of dynamic TLS trips over the JVM's threads (it reads a bogus range and
// faults), so TLS is left out of its root set here.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0:print_suppressions=0";
}

// The JVM is not instrumented: what the race detector sees of it through intercepted calls
// (its attach listener, its own locking) is the JVM's business, not the bridge's.
extern "C" const char* __tsan_default_suppressions() {
    // called_from_lib ignores intercepted calls made directly from the named library, while race
    // drops reports that have the name in one of their stacks.
    return "called_from_lib:libjvm.so\ncalled_from_lib:libjava.so\ncalled_from_lib:libjimage.so\n"
           "called_from_lib:libzip.so\ncalled_from_lib:libnio.so\nrace:libjvm.so\n"
           "race:libjimage.so\n";
}

namespace kirotest {
namespace {

JavaVM* gVm = nullptr;
// Belongs to the thread that made the first env() call, as a JNIEnv is valid only on its own
// thread. Helpers that use it must run on that thread; nanoTime() fetches its own instead.
JNIEnv* gEnv = nullptr;

// Ends the process, for setup errors after which no test could run. Errors within a single test
// are reported through ADD_FAILURE instead.
void fatal(const char* what) {
    std::fprintf(stderr, "JVM harness: %s\n", what);
    std::abort();
}

// Returns a global reference because the result may be kept across tests, while local references
// die when the test's frame is popped. A missing class ends the process.
jclass findClass(const char* name) {
    jclass local = gEnv->FindClass(name);
    if (local == nullptr) {
        gEnv->ExceptionDescribe();
        fatal(name);
    }
    auto global = static_cast<jclass>(gEnv->NewGlobalRef(local));
    gEnv->DeleteLocalRef(local);
    return global;
}

// Looked up on first use and kept from then on, so the JVM must already be running when this is
// first called.
jclass recorder() {
    static jclass c = findClass("kirotest/Recorder");
    return c;
}

jmethodID staticMethod(jclass c, const char* name, const char* signature) {
    jmethodID id = gEnv->GetStaticMethodID(c, name, signature);
    if (id == nullptr) fatal(name);
    return id;
}

// Opens libjvm at run time, starts the JVM with the test class path and has a Java helper load the
// bridge. Any failure on the way ends the process.
void createVm() {
    void* jvm = dlopen(KIRO_TEST_LIBJVM, RTLD_NOW);
    if (jvm == nullptr) fatal(dlerror());
    // Taken from libjvm itself: libnativehelper exports a shim of the same name.
    using Create = jint (*)(JavaVM**, JNIEnv**, void*);
    auto create = reinterpret_cast<Create>(dlsym(jvm, "JNI_CreateJavaVM"));
    if (create == nullptr) fatal("no JNI_CreateJavaVM in libjvm");

    // The options only point into this string, so it has to live until the JVM has been created.
    std::string classPath = std::string("-Djava.class.path=") + KIRO_TEST_CLASSPATH;
    // Besides the JNI checks, -Xrs makes the JVM use fewer operating system signals, and the
    // collector, compiler and heap settings keep it small and quick to start.
    JavaVMOption options[] = {
        {const_cast<char*>(classPath.c_str()), nullptr},
        // JNI misuse by the bridge (wrong types, calls with an exception pending) becomes fatal.
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {const_cast<char*>("-Xrs"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
        {const_cast<char*>("-XX:TieredStopAtLevel=1"), nullptr},
        {const_cast<char*>("-Xmx128m"), nullptr},
    };
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_6;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    // An option this JVM does not know makes creation fail, so a check such as -Xcheck:jni cannot
    // be lost silently.
    args.ignoreUnrecognized = JNI_FALSE;
    if (create(&gVm, &gEnv, &args) != JNI_OK) fatal("JNI_CreateJavaVM failed");

    jclass harness = findClass("kirotest/Harness");
    jstring path = gEnv->NewStringUTF(KIRO_TEST_BRIDGE);
    gEnv->CallStaticVoidMethod(harness, staticMethod(harness, "load", "(Ljava/lang/String;)V"),
                               path);
    // Read at once, because further JNI calls are not allowed while an exception is pending.
    if (gEnv->ExceptionCheck()) {
        gEnv->ExceptionDescribe();
        fatal("loading the bridge failed");
    }
    gEnv->DeleteLocalRef(path);
}

// Calls a static Recorder method that returns a string. The variable arguments are read according
// to the JNI signature, so each must have exactly the matching JNI type; nextCall() casts its
// timeout to jlong for this reason.
jstring callRecorderString(const char* name, const char* signature, ...) {
    va_list args;
    va_start(args, signature);
    auto s = static_cast<jstring>(
        gEnv->CallStaticObjectMethodV(recorder(), staticMethod(recorder(), name, signature), args));
    va_end(args);
    checkNoException(name);
    return s;
}

// Copies the text and releases the local reference, so the string must not be used afterwards.
// Null becomes an empty string.
std::string toStd(jstring s) {
    if (s == nullptr) return "";
    const char* chars = gEnv->GetStringUTFChars(s, nullptr);
    std::string out(chars);
    gEnv->ReleaseStringUTFChars(s, chars);
    gEnv->DeleteLocalRef(s);
    return out;
}

} // namespace

// call_once lets several threads ask at the same time while the JVM is still created once. The
// returned pointer is usable only on the thread that created it.
JNIEnv* env() {
    static std::once_flag once;
    std::call_once(once, createVm);
    return gEnv;
}

// Calls the class's static getInstance(), whose return type is the class itself: for "a/B" the
// signature is "()La/B;". The result is a local reference and ends with the test's frame.
jobject instance(const char* className) {
    jclass c = env()->FindClass(className);
    if (c == nullptr) fatal(className);
    std::string signature = std::string("()L") + className + ";";
    jobject object = gEnv->CallStaticObjectMethod(
        c, staticMethod(c, "getInstance", signature.c_str()));
    checkNoException("getInstance");
    gEnv->DeleteLocalRef(c);
    return object;
}

std::string describe(jobject value) {
    return toStd(callRecorderString("format", "(Ljava/lang/Object;)Ljava/lang/String;", value));
}

// Writes bytes as readable text for comparing with recorded calls. Printable ASCII stays as it is,
// while quotes, backslashes and other bytes become hex escapes, so the bytes 'a' and 0x01 give
// b"a\x01".
std::string B(const std::string& bytes) {
    std::string out = "b\"";
    // The unsigned type matters: a signed char of 0xF4 would be widened to fffffff4 and would not
    // fit the two-digit escape.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two hex digits and the terminator.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

std::string B(const std::vector<uint8_t>& bytes) {
    return B(std::string(bytes.begin(), bytes.end()));
}

jbyteArray byteArray(const std::string& bytes) {
    jbyteArray a = env()->NewByteArray(static_cast<jsize>(bytes.size()));
    gEnv->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()),
                             reinterpret_cast<const jbyte*>(bytes.data()));
    return a;
}

jbyteArray byteArray(const std::vector<uint8_t>& bytes) {
    return byteArray(std::string(bytes.begin(), bytes.end()));
}

jstring string(const char* text) {
    return env()->NewStringUTF(text);
}

jintArray intArray(const std::vector<jint>& values) {
    jintArray a = env()->NewIntArray(static_cast<jsize>(values.size()));
    gEnv->SetIntArrayRegion(a, 0, static_cast<jsize>(values.size()), values.data());
    return a;
}

jshortArray shortArray(const std::vector<jshort>& values) {
    jshortArray a = env()->NewShortArray(static_cast<jsize>(values.size()));
    gEnv->SetShortArrayRegion(a, 0, static_cast<jsize>(values.size()), values.data());
    return a;
}

// A null entry in the input stays null in the Java array, so tests can pass arrays with missing
// strings.
jobjectArray stringArray(const std::vector<const char*>& values) {
    jclass c = env()->FindClass("java/lang/String");
    jobjectArray a = gEnv->NewObjectArray(static_cast<jsize>(values.size()), c, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        jstring s = values[i] != nullptr ? string(values[i]) : nullptr;
        gEnv->SetObjectArrayElement(a, static_cast<jsize>(i), s);
        // Released inside the loop so that a long array, such as one with 256 names, does not use
        // up the local references reserved for the test.
        if (s != nullptr) gEnv->DeleteLocalRef(s);
    }
    gEnv->DeleteLocalRef(c);
    return a;
}

jobject manifest(const std::string& identifier, jint category) {
    jclass c = env()->FindClass(kManifestClass);
    jobject m = gEnv->NewObject(c, gEnv->GetMethodID(c, "<init>", "([BI)V"),
                                byteArray(identifier), category);
    checkNoException("BulkDataManifest");
    gEnv->DeleteLocalRef(c);
    return m;
}

// Uses the constructor that also takes the data. Empty data is passed as an array of length 0, not
// as null.
jobject manifest(const std::string& identifier, jint category, const std::string& data) {
    jclass c = env()->FindClass(kManifestClass);
    jobject m = gEnv->NewObject(c, gEnv->GetMethodID(c, "<init>", "([BI[B)V"),
                                byteArray(identifier), category, byteArray(data));
    checkNoException("BulkDataManifest");
    gEnv->DeleteLocalRef(c);
    return m;
}

// Works for any class with a constructor without arguments and an add(Object) method. The items go
// in by vector order.
jobject list(const char* listClass, const std::vector<jobject>& items) {
    jclass c = env()->FindClass(listClass);
    jobject l = gEnv->NewObject(c, gEnv->GetMethodID(c, "<init>", "()V"));
    jmethodID add = gEnv->GetMethodID(c, "add", "(Ljava/lang/Object;)Z");
    for (jobject item : items) {
        gEnv->CallBooleanMethod(l, add, item);
        checkNoException("list");
    }
    gEnv->DeleteLocalRef(c);
    return l;
}

std::string nextCall(int timeoutMs) {
    return toStd(callRecorderString("next", "(J)Ljava/lang/String;", static_cast<jlong>(timeoutMs)));
}

int pendingCalls() {
    jint n = env()->CallStaticIntMethod(recorder(), staticMethod(recorder(), "pending", "()I"));
    checkNoException("pending");
    return n;
}

// Makes the recorder throw from the named callback once, so a test can see how the bridge deals
// with a Java exception.
void throwFromNextCall(const char* methodName) {
    jstring name = string(methodName);
    gEnv->CallStaticVoidMethod(recorder(),
                               staticMethod(recorder(), "throwOnce", "(Ljava/lang/String;)V"), name);
    checkNoException("throwOnce");
    gEnv->DeleteLocalRef(name);
}

void holdNextCall(const char* methodName) {
    jstring name = string(methodName);
    gEnv->CallStaticVoidMethod(recorder(),
                               staticMethod(recorder(), "holdOnce", "(Ljava/lang/String;)V"), name);
    checkNoException("holdOnce");
    gEnv->DeleteLocalRef(name);
}

void releaseHeldCall() {
    gEnv->CallStaticVoidMethod(recorder(), staticMethod(recorder(), "release", "()V"));
    checkNoException("release");
}

std::string lastCallThread() {
    return toStd(callRecorderString("lastThread", "()Ljava/lang/String;"));
}

long long lastCallNanos() {
    jlong n = env()->CallStaticLongMethod(recorder(), staticMethod(recorder(), "lastNanos", "()J"));
    checkNoException("lastNanos");
    return n;
}

// Can be called from any attached thread, because it asks the JVM for the calling thread's own
// JNIEnv. The env() call only makes sure that the JVM exists. An unattached thread gets a test
// failure and 0.
long long nanoTime() {
    env();
    JNIEnv* e = nullptr;
    if (gVm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6) != JNI_OK) {
        ADD_FAILURE() << "nanoTime() on a thread not attached to the JVM";
        return 0;
    }
    jclass system = e->FindClass("java/lang/System");
    jlong n = e->CallStaticLongMethod(system, e->GetStaticMethodID(system, "nanoTime", "()J"));
    // Cleared directly because checkNoException() looks at gEnv, which may belong to another
    // thread.
    if (e->ExceptionCheck()) e->ExceptionClear();
    e->DeleteLocalRef(system);
    return n;
}

bool threadAlive(const char* name) {
    jstring s = string(name);
    jboolean alive = gEnv->CallStaticBooleanMethod(
        recorder(), staticMethod(recorder(), "threadAlive", "(Ljava/lang/String;)Z"), s);
    checkNoException("threadAlive");
    gEnv->DeleteLocalRef(s);
    return alive == JNI_TRUE;
}

void setNoServiceInstance(bool none) { setNoInstance(kServiceClass, none); }

// Sets the static flag sNoInstance on the Java class. The flag outlives a test, which is why
// SetUp() puts it back to false for each class.
void setNoInstance(const char* className, bool none) {
    jclass c = env()->FindClass(className);
    jfieldID field = gEnv->GetStaticFieldID(c, "sNoInstance", "Z");
    gEnv->SetStaticBooleanField(c, field, none ? JNI_TRUE : JNI_FALSE);
    gEnv->DeleteLocalRef(c);
}

// A missing method fails the test but does not end the process, and the null id goes back to the
// caller. The pending error is cleared first so that later JNI calls remain allowed.
jmethodID method(jobject object, const char* name, const char* signature) {
    jclass c = env()->GetObjectClass(object);
    jmethodID id = gEnv->GetMethodID(c, name, signature);
    gEnv->DeleteLocalRef(c);
    if (id == nullptr) {
        gEnv->ExceptionClear();
        ADD_FAILURE() << "no method " << name << " " << signature;
    }
    return id;
}

// ExceptionDescribe() prints the exception and also clears it, so the test can carry on with JNI
// calls after the failure is noted.
void checkNoException(const char* what) {
    if (!gEnv->ExceptionCheck()) return;
    gEnv->ExceptionDescribe();
    ADD_FAILURE() << what << " threw";
}

void callStaticVoid(const char* className, const char* name, const char* signature) {
    jclass c = env()->FindClass(className);
    gEnv->CallStaticVoidMethod(c, staticMethod(c, name, signature));
    checkNoException(name);
    gEnv->DeleteLocalRef(c);
}

// A failed ASSERT returns from this helper only; the calling test goes on with its next line.
void onCallbackThread(const std::function<void()>& fn) {
    ASSERT_TRUE(kiro::sim::runOnCallbackThread(fn)) << "no callback thread runs";
}

void JniTest::SetUp() {
    kiro::sim::reset();
    // Also starts the JVM if this is the first test. The frame collects the local references the
    // test creates, with room reserved for 512.
    ASSERT_EQ(JNI_OK, env()->PushLocalFrame(512));
    jclass r = recorder();
    gEnv->CallStaticVoidMethod(r, staticMethod(r, "clear", "()V"));
    checkNoException("clear");
    for (const char* c : {kServiceClass, kBleClass, kDiscoveryClass, kCorvelClass, kDfuClass, kBulkClass})
        setNoInstance(c, false);
    // The bridge's debug lines are part of what the tests check.
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    // Comes last so that lines logged during the setup are not mistaken for the test's own.
    logs.clear();
}

void JniTest::TearDown() {
    // Ends the callback thread (thread event 2) before the next case starts its own.
    kiro::sim::reset();
    // Frees the local references made since SetUp(), so no jobject from a test may be kept beyond
    // this point.
    gEnv->PopLocalFrame(nullptr);
}

// The static class init runs before the instance's own init, and the second one has to report
// success.
void JniTest::initService() {
    callStaticVoid(kServiceClass, "classInitNative", "()V");
    ASSERT_TRUE(callBool(instance(kServiceClass), "initNative", "()Z"));
}

void JniTest::initFeature(const char* className, const char* classInit, const char* init) {
    callStaticVoid(className, classInit, "()V");
    ASSERT_TRUE(callBool(instance(className), init, "()Z"));
}

void JniTest::waitForCallbackThread() {
    // Work queued on the thread runs only after its start event was handled.
    onCallbackThread([] {});
}

// First tells the simulated stack which id to give out, then registers through the bridge and
// checks that the same id comes back, unsigned, so 0xFE is 254.
void JniTest::registerClient(uint8_t id) {
    kiro::sim::setClientId(id);
    ASSERT_EQ(id, callInt(instance(kServiceClass), "registerClientNative", "()I"));
}

// Makes the handle known to the simulated stack without going through the bridge. The address text
// is built from the handle, so different handles get different addresses.
void JniTest::knowHandle(uint16_t handle) {
    kiro::sim::setDeviceHandle("known-handle-" + std::to_string(handle), handle);
}

} // namespace kirotest
