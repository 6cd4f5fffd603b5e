// A real JVM for the bridge's tests: created once per process, with the managed test classes on
// its class path and the bridge loaded through System.load, so JNI_OnLoad registers everything.
// Tests drive the natives through JNI and read what the managed callbacks received from the
// Java recorder, one line per call, e.g. dataSentCallback(1, 2, 0, 7).
#pragma once

#include <kiro_sim/KiroSim.h>
#include <logcapture/LogCapture.h>
#include <nativehelper/jni.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kirotest {

constexpr const char* kServiceClass = "com/talvane/server/talvanekiro/TalvaneMobileAccessoryServiceImpl";
constexpr const char* kBleClass = "com/talvane/server/talvanekiro/BluetoothLeAdapter";
constexpr const char* kDiscoveryClass = "com/talvane/server/talvanekiro/DiscoveryManager";
constexpr const char* kCorvelClass = "com/talvane/server/talvanekiro/CorvelManager";
constexpr const char* kDfuClass = "com/talvane/server/talvanekiro/DfuManager";
constexpr const char* kBulkClass = "com/talvane/server/talvanekiro/BulkDataManager";
constexpr const char* kManifestClass = "talvane/talvanekiro/BulkDataManifest";
constexpr const char* kCallbackThreadName = "KIRO Callback Native Thread";

// The calling (main) thread's environment in the process's JVM, created on first use.
JNIEnv* env();

// The managed instance of a class, from its static getInstance().
jobject instance(const char* className);

// The recorder's text for a value: b"..." for byte arrays, [..] for arrays, toString otherwise.
std::string describe(jobject value);
// The recorder's text for raw bytes.
std::string B(const std::string& bytes);
std::string B(const std::vector<uint8_t>& bytes);

jbyteArray byteArray(const std::string& bytes);
jbyteArray byteArray(const std::vector<uint8_t>& bytes);
jstring string(const char* text);
jintArray intArray(const std::vector<jint>& values);
jshortArray shortArray(const std::vector<jshort>& values);
jobjectArray stringArray(const std::vector<const char*>& values);
// A talvane.talvanekiro.BulkDataManifest, built with the two- or three-argument constructor.
jobject manifest(const std::string& identifier, jint category);
jobject manifest(const std::string& identifier, jint category, const std::string& data);
// A new java.util list of the given class ("java/util/ArrayList", ...) holding the objects.
jobject list(const char* listClass, const std::vector<jobject>& items);

// The next managed callback the recorder saw, or "" when none came within the time.
std::string nextCall(int timeoutMs = 5000);
int pendingCalls();
void throwFromNextCall(const char* method);
// The next call of the method, once recorded (so nextCall() sees it), waits inside the managed
// callback until releaseHeldCall(), for at most 10 s.
void holdNextCall(const char* method);
void releaseHeldCall();
std::string lastCallThread();
long long lastCallNanos();
// System.nanoTime() read on the calling thread, which must be attached to the JVM.
long long nanoTime();
bool threadAlive(const char* name);
void setNoServiceInstance(bool none);
// The same for any class whose getInstance() the bridge binds to.
void setNoInstance(const char* className, bool none);

// Instance method calls; a pending exception fails the test and is cleared.
jmethodID method(jobject object, const char* name, const char* signature);
void checkNoException(const char* what);

template <typename... Args>
jint callInt(jobject object, const char* name, const char* signature, Args... args) {
    jint result = env()->CallIntMethod(object, method(object, name, signature), args...);
    checkNoException(name);
    return result;
}
template <typename... Args>
bool callBool(jobject object, const char* name, const char* signature, Args... args) {
    jboolean result = env()->CallBooleanMethod(object, method(object, name, signature), args...);
    checkNoException(name);
    return result == JNI_TRUE;
}
template <typename... Args>
void callVoid(jobject object, const char* name, const char* signature, Args... args) {
    env()->CallVoidMethod(object, method(object, name, signature), args...);
    checkNoException(name);
}
template <typename... Args>
jobject callObject(jobject object, const char* name, const char* signature, Args... args) {
    jobject result = env()->CallObjectMethod(object, method(object, name, signature), args...);
    checkNoException(name);
    return result;
}
void callStaticVoid(const char* className, const char* name, const char* signature);

// Runs fn on the stack's callback thread and waits for it; fails the test when none runs.
void onCallbackThread(const std::function<void()>& fn);

// Each case gets a fresh simulated stack, an empty recorder and its own log capture; local
// references made on the main thread are released after the case.
class JniTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The class-init and init natives of the service class; the stack's callback thread then
    // starts and is attached before anything queued after it runs.
    void initService();
    // The same for one feature class, e.g. initFeature(kBleClass, "classBleInitNative",
    // "initBleNative").
    void initFeature(const char* className, const char* classInit, const char* init);
    // Waits until the callback thread is attached and has reported the known devices.
    void waitForCallbackThread();
    // The stack answers only ids it gave out. registerClient has it hand out this client id
    // through the service's registerClientNative (after initService); knowHandle makes it know
    // a device with this handle without reporting one at the callback thread's start.
    void registerClient(uint8_t id);
    void knowHandle(uint16_t handle);

    kiro::testing::LogCapture logs;
};

} // namespace kirotest
