// JNI_OnLoad against a stand-in VM whose environment records what the bridge registers.
#include <kiroservice_jni/KiroServiceJni.h>
#include <kiro_sim/KiroSim.h>

#include <android/log.h>
#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fills a JNI function table by hand, runs the bridge's JNI_OnLoad against it and then calls the
// registered natives directly through their recorded pointers. The table's functions carry no
// context of their own, so they reach the running test's FakeVm through gFake, which the fixture
// sets before a test and clears after it. Tests that call a native have to load the bridge first,
// because registeredNative() finds only what registerNatives() recorded. Outcomes are judged by
// the return value, the captured log lines and the calls that kiro::sim recorded for the stack.
struct Registered {
    std::string className;
    std::vector<std::string> methods;  // "name signature"
    // Parallel to methods: functions[i] is the pointer registered for methods[i], so both grow
    // together, even when a pointer is null.
    std::vector<void*> functions;
    bool allBound = true;
};

// Once SetUp() has run, vm and env point into this same object, so a copy would still use the
// tables of the original. The tables start zeroed: a JNI function that SetUp() does not fill in is
// a null pointer, and a native that calls it crashes.
struct FakeVm {
    JNIInvokeInterface invoke{};
    JavaVM vm{};
    JNINativeInterface native{};
    JNIEnv env{};
    bool offersVersion16 = true;
    // Names in the order they were looked up. A class handle is a position in this list plus one,
    // so nothing may be removed or reordered while handles are in use.
    std::vector<std::string> found;
    std::vector<Registered> registered;
    std::vector<std::string> staticLookups;  // "name signature"

    // Returns the first match by name alone, without the signature, so of two overloads only the
    // one registered earlier can be reached.
    void* registeredNative(const std::string& className, const std::string& name) const {
        for (const Registered& r : registered) {
            if (r.className != className) continue;
            // With position 0, rfind can match only at the start of the entry. The added space
            // ends the name, so looking for "initNative" does not stop at an entry such as
            // "initNativeExtra ()V".
            for (size_t i = 0; i < r.methods.size(); ++i)
                if (r.methods[i].rfind(name + " ", 0) == 0) return r.functions[i];
        }
        // An unknown class or method gives null, which the callers stop on with ASSERT_NE before
        // they cast and call it.
        return nullptr;
    }
};

// The functions below dereference this without a check, so the bridge may be called only between
// SetUp() and TearDown().
FakeVm* gFake = nullptr;

jint getEnv(JavaVM*, void** env, jint version) {
    // A request for a version other than 1.6 is refused too, so a successful load also shows that
    // the bridge asked for exactly that one.
    if (version != JNI_VERSION_1_6 || !gFake->offersVersion16) {
        *env = nullptr;
        return JNI_EVERSION;
    }
    *env = &gFake->env;
    return JNI_OK;
}

jclass findClass(JNIEnv*, const char* name) {
    // The name is added before the size is taken, so the first class gets handle 1 and not 0,
    // which would read as null. A name looked up twice gets two handles.
    gFake->found.push_back(name);
    // Any distinct non-null value stands for the class.
    return reinterpret_cast<jclass>(gFake->found.size());
}

jint registerNatives(JNIEnv*, jclass clazz, const JNINativeMethod* methods, jint count) {
    Registered r;
    // Undoes the handle from findClass(): handle 1 is found[0]. For a null handle the subtraction
    // wraps around to a huge index, and at() throws instead of reading out of bounds.
    r.className = gFake->found.at(reinterpret_cast<size_t>(clazz) - 1);
    for (jint i = 0; i < count; ++i) {
        // Name and signature are copied into a string of their own, so the record does not depend
        // on how long the bridge keeps its method table.
        r.methods.push_back(std::string(methods[i].name) + " " + methods[i].signature);
        r.functions.push_back(methods[i].fnPtr);
        if (methods[i].fnPtr == nullptr) r.allBound = false;
    }
    gFake->registered.push_back(std::move(r));
    return JNI_OK;
}

// No class of this VM has a static method: getInstance() cannot be found.
jmethodID getStaticMethodID(JNIEnv*, jclass, const char* name, const char* signature) {
    // The lookup is recorded before it fails, so a test can compare the exact name and signature
    // asked for. A real VM would also leave an exception pending; here null is the only sign of
    // failure.
    gFake->staticLookups.push_back(std::string(name) + " " + signature);
    return nullptr;
}

// A managed array of this VM: its length is always known, its elements only when readable. An
// array holds elements of one kind only.
struct FakeArray {
    // The tests fill this struct by position as bytes, readable, ints, objects, so the order of
    // the members matters. Giving only the first two leaves ints and objects empty.
    std::vector<jbyte> bytes;
    bool readable = true;
    std::vector<jint> ints{};
    std::vector<jobject> objects{};
};

// The array handles given to the natives are addresses of FakeArray objects, so such an object has
// to outlive the call it is passed to. A null handle must not get here.
FakeArray* fakeArray(jarray array) {
    return reinterpret_cast<FakeArray*>(array);
}
jsize getArrayLength(JNIEnv*, jarray array) {
    const FakeArray* a = fakeArray(array);
    // Since only one of the three vectors holds elements, the sum is the length of that one. The
    // readable flag plays no part: an unreadable array of six bytes still reports 6, so its length
    // alone does not give the failure away.
    return static_cast<jsize>(a->bytes.size() + a->ints.size() + a->objects.size());
}
jbyte* getByteArrayElements(JNIEnv*, jbyteArray array, jboolean*) {
    FakeArray* a = fakeArray(array);
    // Null is how JNI reports that elements could not be had. Otherwise the caller gets the
    // vector's own storage and no copy, which is why the release function has nothing to free or
    // write back.
    return a->readable ? a->bytes.data() : nullptr;
}
void releaseByteArrayElements(JNIEnv*, jbyteArray, jbyte*, jint) {}
jint* getIntArrayElements(JNIEnv*, jintArray array, jboolean*) {
    FakeArray* a = fakeArray(array);
    // An empty vector may also give a null data pointer, so an int array meant to be readable
    // needs at least one element.
    return a->readable ? a->ints.data() : nullptr;
}
void releaseIntArrayElements(JNIEnv*, jintArray, jint*, jint) {}
jobject getObjectArrayElement(JNIEnv*, jobjectArray array, jsize index) {
    // Null elements are handed back as they are, which lets a test place a null string in an
    // array. An index past the end throws.
    return fakeArray(array)->objects.at(static_cast<size_t>(index));
}

// A managed string of this VM, whose characters may be unreadable.
struct FakeString {
    std::string text;
    bool readable = true;
};
const char* getStringUtfChars(JNIEnv*, jstring string, jboolean*) {
    // The handle is the address of a FakeString. A null string has no object behind it, so the
    // natives have to sort out null before they ask for characters.
    const FakeString* s = reinterpret_cast<const FakeString*>(string);
    return s->readable ? s->text.c_str() : nullptr;
}
void releaseStringUtfChars(JNIEnv*, jstring, const char*) {}
// Short arrays here are never readable.
jshort* getShortArrayElements(JNIEnv*, jshortArray, jboolean*) {
    // SetUp() installs no release function for shorts, so a native that carried on after this null
    // and tried to release would call a null pointer.
    return nullptr;
}
void exceptionClear(JNIEnv*) {}

void deleteLocalRef(JNIEnv*, jobject) {}
jboolean exceptionCheck(JNIEnv*) {
    // Goes with the lookups above, which fail without raising anything: a native can notice a
    // failure here only by the null it gets back.
    return JNI_FALSE;
}

class KiroJniOnLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // JavaVM and JNIEnv call through their functions pointer, so filling the two tables and
        // linking them is all the bridge needs to see a VM. A JNI function the bridge newly uses
        // has to be added here as well.
        fake.invoke.GetEnv = getEnv;
        fake.vm.functions = &fake.invoke;
        fake.native.FindClass = findClass;
        fake.native.RegisterNatives = registerNatives;
        fake.native.GetStaticMethodID = getStaticMethodID;
        fake.native.GetArrayLength = getArrayLength;
        fake.native.GetByteArrayElements = getByteArrayElements;
        fake.native.ReleaseByteArrayElements = releaseByteArrayElements;
        fake.native.GetShortArrayElements = getShortArrayElements;
        fake.native.GetIntArrayElements = getIntArrayElements;
        fake.native.ReleaseIntArrayElements = releaseIntArrayElements;
        fake.native.GetObjectArrayElement = getObjectArrayElement;
        fake.native.GetStringUTFChars = getStringUtfChars;
        fake.native.ReleaseStringUTFChars = releaseStringUtfChars;
        fake.native.ExceptionClear = exceptionClear;
        fake.native.DeleteLocalRef = deleteLocalRef;
        fake.native.ExceptionCheck = exceptionCheck;
        fake.env.functions = &fake.native;
        gFake = &fake;
        // The tests look for INFO lines as well as errors, so the lowest level is let through.
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    }
    // The FakeVm ends with the fixture, so the global must not keep its address into the next
    // test.
    void TearDown() override { gFake = nullptr; }

    FakeVm fake;
    kiro::testing::LogCapture logs;
};

TEST_F(KiroJniOnLoadTest, VmWithoutVersion16IsRefusedBeforeAnyRegistration) {
    // SetUp() has already linked the VM, so the flag takes effect with the GetEnv call that
    // JNI_OnLoad makes.
    fake.offersVersion16 = false;
    EXPECT_EQ(-1, JNI_OnLoad(&fake.vm, nullptr));
    EXPECT_TRUE(logs.contains("KiroServiceJNI", "JNI version failed!", ANDROID_LOG_ERROR))
        << logs.dump();
    // With no class even looked up, the refusal is known to come before the first step of
    // registration and not halfway through it.
    EXPECT_TRUE(fake.found.empty());
    EXPECT_TRUE(fake.registered.empty());
}

TEST_F(KiroJniOnLoadTest, RegistersTheSixClassesInLoadOrder) {
    EXPECT_EQ(JNI_VERSION_1_6, JNI_OnLoad(&fake.vm, nullptr));
    // Each row pairs a class with its number of natives. Rows are compared by index, so their
    // order is the required load order.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"com/talvane/server/talvanekiro/TalvaneMobileAccessoryServiceImpl", 13},
        {"com/talvane/server/talvanekiro/BluetoothLeAdapter", 10},
        {"com/talvane/server/talvanekiro/DfuManager", 7},
        {"com/talvane/server/talvanekiro/DiscoveryManager", 4},
        {"com/talvane/server/talvanekiro/BulkDataManager", 12},
        {"com/talvane/server/talvanekiro/CorvelManager", 3},
    };
    // Has to stop the test on a mismatch, because the loop below indexes registered with the
    // positions of expected.
    ASSERT_EQ(expected.size(), fake.registered.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, fake.registered[i].className);
        EXPECT_EQ(expected[i].second, fake.registered[i].methods.size()) << expected[i].first;
        EXPECT_TRUE(fake.registered[i].allBound) << expected[i].first;
    }
    // The service class's natives are registered in their declared order.
    const std::vector<std::string>& service = fake.registered[0].methods;
    // front() and back() are undefined on an empty vector, so this check has to be fatal too.
    ASSERT_FALSE(service.empty());
    EXPECT_EQ("classInitNative ()V", service.front());
    EXPECT_EQ("getDeviceHandleNative ([B)Lcom/talvane/server/talvanekiro/AccessoryDelegate;",
              service.back());
}

// A class without a static getInstance(): its init native fails with the first of its two line
// numbers, under its own tag, before the stack hears of it.
TEST_F(KiroJniOnLoadTest, InitWithoutGetInstanceFailsBeforeTheStack) {
    ASSERT_EQ(JNI_VERSION_1_6, JNI_OnLoad(&fake.vm, nullptr));
    const std::string pkg = "com/talvane/server/talvanekiro/";
    struct Case {
        const char* simpleName;
        const char* init;
        const char* tag;
        // This number is part of the log text compared below, so it has to equal the one the
        // bridge prints.
        int line;
        const char* stackInit;
    } cases[] = {
        {"TalvaneMobileAccessoryServiceImpl", "initNative", "KiroServiceJNI", 619, "stack.init"},
        {"BluetoothLeAdapter", "initBleNative", "KiroLeAdapterServiceJNI", 255, "transport.init"},
        {"DiscoveryManager", "initDiscoveryNative", "KiroDiscoveryJNI", 180, "discovery.init"},
        {"CorvelManager", "initCorvelNative", "KiroNativeJNI", 153, "corvel.init"},
        {"DfuManager", "initDfuNative", "KiroDfuJNI", 496, "firmware.init"},
        {"BulkDataManager", "initBulkDataNative", "KiroNativeJNI", 866, "bulkClient.init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.init);
        const std::string className = pkg + c.simpleName;
        using Init = jboolean (*)(JNIEnv*, jobject);
        // The pointer was stored without a type, so this cast has to repeat the native's real
        // signature; the compiler cannot check it.
        auto init = reinterpret_cast<Init>(fake.registeredNative(className, c.init));
        ASSERT_NE(nullptr, init);
        logs.clear();
        // Drops lookups left by the load or by the previous case, since the comparison below
        // expects exactly one.
        fake.staticLookups.clear();
        EXPECT_EQ(JNI_FALSE, init(&fake.env, nullptr));
        EXPECT_TRUE(logs.contains(c.tag,
                                  "Failed to retrieve getInstance() methodID @ line " +
                                      std::to_string(c.line),
                                  ANDROID_LOG_ERROR))
            << logs.dump();
        // The signature asks for the class's own type. For DfuManager the entry is "getInstance
        // ()Lcom/talvane/server/talvanekiro/DfuManager;".
        EXPECT_EQ(std::vector<std::string>{"getInstance ()L" + className + ";"},
                  fake.staticLookups);
        // The feature classes name their init native first; the service class does not.
        EXPECT_EQ(c.line != 619, logs.contains(c.tag, std::string(c.init) + ": ", ANDROID_LOG_INFO))
            << logs.dump();
        EXPECT_TRUE(kiro::sim::calls(c.stackInit).empty());
    }
}

// A managed array whose elements cannot be had is not an empty payload: every native that takes
// one fails with its own failure (a sent tag would be taken for success, so the sends give -1,
// and the lookups null) or drops its event, and the stack hears nothing of it.
TEST_F(KiroJniOnLoadTest, UnreadableArraysFailTheirNativeBeforeTheStack) {
    ASSERT_EQ(JNI_VERSION_1_6, JNI_OnLoad(&fake.vm, nullptr));
    const std::string pkg = "com/talvane/server/talvanekiro/";
    // Both arrays hold the same six bytes and differ only in the flag, so a different outcome can
    // come only from readability.
    FakeArray unreadableArray{{1, 2, 3, 4, 5, 6}, false};
    FakeArray address{{1, 2, 3, 4, 5, 6}, true};
    auto bytes = [](FakeArray& a) { return reinterpret_cast<jbyteArray>(&a); };
    jbyteArray bad = bytes(unreadableArray);
    jbyteArray good = bytes(address);
    JNIEnv* env = &fake.env;
    // It differs from the real failure values 4, -1 and 0. For void natives the result check
    // compares 1000 with 1000 and proves nothing, so those rows rest on the stack and log checks.
    constexpr jlong kVoid = 1000;  // what a void native "returns" here
    struct Case {
        const char* className;
        const char* native;
        const char* stackEntry;
        // Wide enough for each kind of result in the table: a jint code, or a returned object as a
        // number, with null as 0.
        jlong failure;
        // Takes the untyped pointer and casts it to the signature of its own row, so that natives
        // with different parameters fit in one table.
        std::function<jlong(void*)> call;
    } cases[] = {
        {"TalvaneMobileAccessoryServiceImpl", "deviceAvailableNative", "stack.deviceAvailable", 4,
         [&](void* f) {
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jbyteArray, jint, jint,
                                              jbyteArray)>(f)(env, nullptr, bad, 1, 0, good);
         }},
        {"TalvaneMobileAccessoryServiceImpl", "deviceAvailableNative", "stack.deviceAvailable", 4,
         [&](void* f) {
             // The same native with the two arrays swapped, so a check of only the first one does
             // not pass.
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jbyteArray, jint, jint,
                                              jbyteArray)>(f)(env, nullptr, good, 1, 0, bad);
         }},
        {"TalvaneMobileAccessoryServiceImpl", "writeDataNative", "stack.writeData", -1,
         [&](void* f) {
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jint, jint, jbyteArray,
                                              jboolean, jboolean)>(f)(env, nullptr, 1, 2, 3, 0, bad,
                                                                      JNI_FALSE, JNI_TRUE);
         }},
        {"TalvaneMobileAccessoryServiceImpl", "sendCustomMessageNative", "custom.send", -1,
         [&](void* f) {
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jint, jbyteArray,
                                              jboolean)>(f)(env, nullptr, 1, 2, 3, bad, JNI_TRUE);
         }},
        {"TalvaneMobileAccessoryServiceImpl", "getDeviceHandleNative", "discovery.getDeviceHandle",
         0, [&](void* f) {
             jobject r = reinterpret_cast<jobject (*)(JNIEnv*, jobject, jbyteArray)>(f)(env, nullptr,
                                                                                      bad);
             // A null object becomes 0, the failure value of this row.
             return static_cast<jlong>(reinterpret_cast<intptr_t>(r));
         }},
        {"BluetoothLeAdapter", "bleDeviceFoundNative", "transport.deviceFound", kVoid,
         [&](void* f) {
             // The address is readable and only the payload is not, so the event has to be dropped
             // because of the payload.
             reinterpret_cast<void (*)(JNIEnv*, jobject, jbyteArray, jbyteArray, jint, jint)>(f)(
                 env, nullptr, good, bad, 6, -60);
             return kVoid;
         }},
        {"BluetoothLeAdapter", "bleReceivedDataNative", "transport.dataReceived", kVoid,
         [&](void* f) {
             reinterpret_cast<void (*)(JNIEnv*, jobject, jbyteArray, jbyteArray, jint)>(f)(
                 env, nullptr, good, bad, 6);
             return kVoid;
         }},
        {"DiscoveryManager", "startDiscoveryNative", "discovery.startDiscovery", 4,
         [&](void* f) {
             // The short getter returns null whatever the flag says, while the length is still
             // reported as 6.
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jshortArray)>(f)(
                 env, nullptr, 1, reinterpret_cast<jshortArray>(&unreadableArray));
         }},
        {"CorvelManager", "sendCorvelMsgNative", "corvel.send", 4,
         [&](void* f) {
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jbyteArray)>(f)(
                 env, nullptr, 1, 2, bad);
         }},
        {"DfuManager", "updateComponentNative", "firmware.updateComponent", 4,
         [&](void* f) {
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jbyteArray)>(f)(
                 env, nullptr, 1, 2, bad);
         }},
        {"BulkDataManager", "requestBulkDataNative", "bulkClient.requestBulkData", 4,
         [&](void* f) {
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jbyteArray, jint, jint,
                                              jboolean)>(f)(env, nullptr, 1, 2, bad, 3, 4, JNI_TRUE);
         }},
        {"BulkDataManager", "getBulkDataManifestNative", "bulkClient.getBulkDataManifest", 4,
         [&](void* f) {
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jint, jbyteArray)>(f)(
                 env, nullptr, 1, 2, 3, bad);
         }},
        {"BulkDataManager", "sendBulkDataBlockNative", "bulkServer.sendBulkDataBlock", 4,
         [&](void* f) {
             // This native belongs to the same class as the two before it, but its stack entry is
             // on the server side, so a different call record is checked.
             return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jbyteArray)>(f)(env, nullptr,
                                                                                      1, bad);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        void* native = fake.registeredNative(pkg + c.className, c.native);
        ASSERT_NE(nullptr, native);
        logs.clear();
        EXPECT_EQ(c.failure, c.call(native));
        EXPECT_TRUE(kiro::sim::calls(c.stackEntry).empty()) << "the stack heard of it";
        bool logged = false;
        // Looks for an ERROR line that starts with the native's name. The tag is not compared.
        for (const auto& line : logs.lines())
            logged = logged || (line.priority == ANDROID_LOG_ERROR &&
                                line.text.rfind(c.native, 0) == 0);
        EXPECT_TRUE(logged) << "the failure is logged with the native's name\n" << logs.dump();
    }
}

// The same for a string whose characters cannot be had, wherever the firmware natives take one:
// it fails with the bridge's 4 instead of going out as "". A null string is still the caller's
// way of giving no text and reaches the stack.
TEST_F(KiroJniOnLoadTest, UnreadableStringsFailTheirNativeBeforeTheStack) {
    ASSERT_EQ(JNI_VERSION_1_6, JNI_OnLoad(&fake.vm, nullptr));
    const std::string dfu = "com/talvane/server/talvanekiro/DfuManager";
    // Differs from the bridge's own 4, so the return value tells whether the stack or the bridge
    // answered.
    constexpr jint kStackResult = 9;
    // No JVM here to run the init natives: bring up the firmware table as they would, with the
    // client id 1 and device handle 2 the calls below name.
    kiro::sim::reset();
    zelKIRO_stackCallbacks_t stackCallbacks{};
    zelKIRO_firmwareCallbacks_t firmwareCallbacks{};
    ASSERT_EQ(0, zelKIRO_getStackInterfaces()->init(&stackCallbacks, 0));
    ASSERT_EQ(0, zelKIRO_getFirmwareServerInterfaces()->init(&firmwareCallbacks, 0));
    // Comes before registerClient(), so that the client registered there gets the id 1 that the
    // calls pass.
    kiro::sim::setClientId(1);
    uint8_t client = 0;
    ASSERT_EQ(0, zelKIRO_getStackInterfaces()->registerClient(&client));
    kiro::sim::setDeviceHandle("known", 2);
    for (const char* entry : {"firmware.startComponentUpdate", "firmware.commitFirmware",
                              "firmware.getFirmwarePreference"})
        kiro::sim::setResult(entry, kStackResult);
    // The two strings have the same text, so only the flag can make their results differ.
    FakeString readable{"comp", true};
    FakeString unreadable{"comp", false};
    auto str = [](FakeString& s) { return reinterpret_cast<jstring>(&s); };
    const jstring good = str(readable);
    const jstring bad = str(unreadable);
    JNIEnv* env = &fake.env;
    using Call = std::function<jint(void*)>;
    // Builds a call to be run later. The inner lambda copies the string handles, because the
    // parameters of this factory are gone by the time the table's loop runs it.
    auto start = [&](jstring name, jstring signature) -> Call {
        return [=](void* f) {
            return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jstring, jint, jint,
                                             jboolean, jstring)>(f)(env, nullptr, 1, 2, name, 3, 4,
                                                                    JNI_FALSE, signature);
        };
    };
    // Two components, so that a check of only the first name is caught.
    struct Component {
        jstring name;
        jstring text;
    };
    auto commit = [&](jstring name, jstring locale, Component second) -> Call {
        return [=](void* f) {
            // The arrays are created inside the call, so they are alive while the native reads
            // them. Two ints and no bytes or objects give a length of 2, matching the component
            // count passed below.
            FakeArray versions{{}, true, {10, 20}, {}};
            // The first name is readable in each case and only the second varies. commit has no
            // use for second.text.
            FakeArray names{{}, true, {}, {good, second.name}};
            return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jint, jstring, jstring,
                                             jintArray, jobjectArray, jint, jboolean)>(f)(
                env, nullptr, 1, 2, 7, name, locale, reinterpret_cast<jintArray>(&versions),
                reinterpret_cast<jobjectArray>(&names), 2, JNI_TRUE);
        };
    };
    auto preference = [&](jstring name, jstring locale, Component second) -> Call {
        return [=](void* f) {
            FakeArray versions{{}, true, {10, 20}, {}};
            FakeArray names{{}, true, {}, {good, second.name}};
            FakeArray values{{}, true, {-1, -2}, {}};
            // The texts follow the same pattern as the names, so a native that checks the names
            // but not the texts is found out by the "second preference text" case.
            FakeArray texts{{}, true, {}, {good, second.text}};
            // The last argument is a null byte array. The "null strings" case passes it too and
            // still expects to reach the stack, so null must not be treated as unreadable.
            return reinterpret_cast<jint (*)(JNIEnv*, jobject, jint, jint, jint, jstring, jstring,
                                             jintArray, jobjectArray, jintArray, jobjectArray,
                                             jint, jbyteArray)>(f)(
                env, nullptr, 1, 2, 7, name, locale, reinterpret_cast<jintArray>(&versions),
                reinterpret_cast<jobjectArray>(&names), reinterpret_cast<jintArray>(&values),
                reinterpret_cast<jobjectArray>(&texts), 2, nullptr);
        };
    };
    struct Case {
        const char* native;
        const char* stackEntry;
        const char* what;
        bool readsFail;  // false: only null strings, which reach the stack
        Call call;
    } cases[] = {
        {"startComponentUpdateNative", "firmware.startComponentUpdate", "name", true,
         start(bad, good)},
        {"startComponentUpdateNative", "firmware.startComponentUpdate", "signature", true,
         start(good, bad)},
        {"startComponentUpdateNative", "firmware.startComponentUpdate", "null strings", false,
         start(nullptr, nullptr)},
        {"commitFirmwareNative", "firmware.commitFirmware", "name", true,
         commit(bad, good, {good, good})},
        {"commitFirmwareNative", "firmware.commitFirmware", "locale", true,
         commit(good, bad, {good, good})},
        {"commitFirmwareNative", "firmware.commitFirmware", "second component name", true,
         commit(good, good, {bad, good})},
        {"commitFirmwareNative", "firmware.commitFirmware", "null strings", false,
         commit(nullptr, nullptr, {nullptr, good})},
        {"getFirmwarePreferenceNative", "firmware.getFirmwarePreference", "name", true,
         preference(bad, good, {good, good})},
        {"getFirmwarePreferenceNative", "firmware.getFirmwarePreference", "locale", true,
         preference(good, bad, {good, good})},
        {"getFirmwarePreferenceNative", "firmware.getFirmwarePreference", "second component name",
         true, preference(good, good, {bad, good})},
        {"getFirmwarePreferenceNative", "firmware.getFirmwarePreference", "second preference text",
         true, preference(good, good, {good, bad})},
        {"getFirmwarePreferenceNative", "firmware.getFirmwarePreference", "null strings", false,
         preference(nullptr, nullptr, {nullptr, nullptr})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.native) + ", " + c.what);
        void* native = fake.registeredNative(dfu, c.native);
        ASSERT_NE(nullptr, native);
        logs.clear();
        // Only the recorded calls are to go. The results set above and the registered client have
        // to stay, since the later "null strings" cases still expect 9.
        kiro::sim::clearCalls();
        EXPECT_EQ(c.readsFail ? 4 : kStackResult, c.call(native));
        // A case that gets through has to reach the stack exactly once, and one that fails not at
        // all.
        EXPECT_EQ(c.readsFail ? 0u : 1u, kiro::sim::calls(c.stackEntry).size());
        bool logged = false;
        for (const auto& line : logs.lines())
            logged = logged || (line.priority == ANDROID_LOG_ERROR &&
                                line.text.rfind(std::string(c.native) + ": ", 0) == 0);
        // Works both ways: a failed read has to log an error under the native's name, and a call
        // with null strings must not.
        EXPECT_EQ(c.readsFail, logged) << logs.dump();
    }
    kiro::sim::reset();  // ends the callback thread the stack's init started
}

} // namespace
