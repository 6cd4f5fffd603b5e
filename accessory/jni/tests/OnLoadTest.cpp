// JNI_OnLoad against a stand-in VM whose environment records what the bridge registers.
#include <kiroservice_jni/KiroServiceJni.h>

#include <android/log.h>
#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Registered {
    std::string className;
    std::vector<std::string> methods;  // "name signature"
    bool allBound = true;
};

struct FakeVm {
    JNIInvokeInterface invoke{};
    JavaVM vm{};
    JNINativeInterface native{};
    JNIEnv env{};
    bool offersVersion16 = true;
    std::vector<std::string> found;
    std::vector<Registered> registered;
};

FakeVm* gFake = nullptr;

jint getEnv(JavaVM*, void** env, jint version) {
    if (version != JNI_VERSION_1_6 || !gFake->offersVersion16) {
        *env = nullptr;
        return JNI_EVERSION;
    }
    *env = &gFake->env;
    return JNI_OK;
}

jclass findClass(JNIEnv*, const char* name) {
    gFake->found.push_back(name);
    // Any distinct non-null value stands for the class.
    return reinterpret_cast<jclass>(gFake->found.size());
}

jint registerNatives(JNIEnv*, jclass clazz, const JNINativeMethod* methods, jint count) {
    Registered r;
    r.className = gFake->found.at(reinterpret_cast<size_t>(clazz) - 1);
    for (jint i = 0; i < count; ++i) {
        r.methods.push_back(std::string(methods[i].name) + " " + methods[i].signature);
        if (methods[i].fnPtr == nullptr) r.allBound = false;
    }
    gFake->registered.push_back(std::move(r));
    return JNI_OK;
}

void deleteLocalRef(JNIEnv*, jobject) {}
jboolean exceptionCheck(JNIEnv*) {
    return JNI_FALSE;
}

class KiroJniOnLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.invoke.GetEnv = getEnv;
        fake.vm.functions = &fake.invoke;
        fake.native.FindClass = findClass;
        fake.native.RegisterNatives = registerNatives;
        fake.native.DeleteLocalRef = deleteLocalRef;
        fake.native.ExceptionCheck = exceptionCheck;
        fake.env.functions = &fake.native;
        gFake = &fake;
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    }
    void TearDown() override { gFake = nullptr; }

    FakeVm fake;
    kiro::testing::LogCapture logs;
};

TEST_F(KiroJniOnLoadTest, VmWithoutVersion16IsRefusedBeforeAnyRegistration) {
    fake.offersVersion16 = false;
    EXPECT_EQ(-1, JNI_OnLoad(&fake.vm, nullptr));
    EXPECT_TRUE(logs.contains("KiroServiceJNI", "JNI version failed!", ANDROID_LOG_ERROR))
        << logs.dump();
    EXPECT_TRUE(fake.found.empty());
    EXPECT_TRUE(fake.registered.empty());
}

TEST_F(KiroJniOnLoadTest, RegistersTheSixClassesInLoadOrder) {
    EXPECT_EQ(JNI_VERSION_1_6, JNI_OnLoad(&fake.vm, nullptr));
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"com/talvane/server/talvanekiro/TalvaneMobileAccessoryServiceImpl", 13},
        {"com/talvane/server/talvanekiro/BluetoothLeAdapter", 10},
        {"com/talvane/server/talvanekiro/DfuManager", 7},
        {"com/talvane/server/talvanekiro/DiscoveryManager", 4},
        {"com/talvane/server/talvanekiro/BulkDataManager", 12},
        {"com/talvane/server/talvanekiro/CorvelManager", 3},
    };
    ASSERT_EQ(expected.size(), fake.registered.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, fake.registered[i].className);
        EXPECT_EQ(expected[i].second, fake.registered[i].methods.size()) << expected[i].first;
        EXPECT_TRUE(fake.registered[i].allBound) << expected[i].first;
    }
    // The service class's natives are registered in their declared order.
    const std::vector<std::string>& service = fake.registered[0].methods;
    ASSERT_FALSE(service.empty());
    EXPECT_EQ("classInitNative ()V", service.front());
    EXPECT_EQ("getDeviceHandleNative ([B)Lcom/talvane/server/talvanekiro/AccessoryDelegate;",
              service.back());
}

} // namespace
