// The real JVM is exercised by the JNI bridge's tests; here a minimal invocation table stands in,
// so the glue's own rules are checked without starting one.
#include <android_runtime/AndroidRuntime.h>
#include <android_runtime_host/JavaVM.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

JNIEnv* const kAttachedEnv = reinterpret_cast<JNIEnv*>(0x1234);
thread_local bool tAttached = false;

jint fakeGetEnv(JavaVM*, void** env, jint version) {
    if (version != JNI_VERSION_1_6) return JNI_EVERSION;
    if (!tAttached) {
        *env = nullptr;
        return JNI_EDETACHED;
    }
    *env = kAttachedEnv;
    return JNI_OK;
}

struct FakeVM {
    JNIInvokeInterface table{};
    JavaVM vm{};
    FakeVM() {
        table.GetEnv = fakeGetEnv;
        vm.functions = &table;
    }
};

} // namespace

TEST(AndroidRuntimeTest, EnvOnlyForAttachedThreadsOfTheRecordedVM) {
    android::host::setJavaVM(nullptr);
    EXPECT_EQ(nullptr, android::AndroidRuntime::getJavaVM()) << "no libjvm in this process";
    EXPECT_EQ(nullptr, android::AndroidRuntime::getJNIEnv());

    FakeVM fake;
    android::host::setJavaVM(&fake.vm);
    EXPECT_EQ(&fake.vm, android::AndroidRuntime::getJavaVM());
    EXPECT_EQ(nullptr, android::AndroidRuntime::getJNIEnv());
    tAttached = true;
    EXPECT_EQ(kAttachedEnv, android::AndroidRuntime::getJNIEnv());
    std::thread([] { EXPECT_EQ(nullptr, android::AndroidRuntime::getJNIEnv()); }).join();
    android::host::setJavaVM(nullptr);
}
