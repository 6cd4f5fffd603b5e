#include <android_runtime/AndroidRuntime.h>
#include <android_runtime_host/JavaVM.h>

#include <dlfcn.h>

#include <atomic>

namespace android {
namespace {

std::atomic<JavaVM*> gJavaVM{nullptr};

JavaVM* findCreatedVM() {
    // Ask libjvm itself, and only when it is already loaded: libnativehelper exports a shim of
    // the same name that aborts unless its own invocation layer was set up first.
    void* jvm = dlopen("libjvm.so", RTLD_NOW | RTLD_NOLOAD);
    if (jvm == nullptr) return nullptr;
    using GetCreated = jint (*)(JavaVM**, jsize, jsize*);
    auto getCreated = reinterpret_cast<GetCreated>(dlsym(jvm, "JNI_GetCreatedJavaVMs"));
    dlclose(jvm);
    if (getCreated == nullptr) return nullptr;
    JavaVM* vm = nullptr;
    jsize count = 0;
    if (getCreated(&vm, 1, &count) != JNI_OK || count < 1) return nullptr;
    return vm;
}

} // namespace

JavaVM* AndroidRuntime::getJavaVM() {
    JavaVM* vm = gJavaVM.load(std::memory_order_acquire);
    if (vm != nullptr) return vm;
    vm = findCreatedVM();
    if (vm != nullptr) {
        JavaVM* expected = nullptr;
        gJavaVM.compare_exchange_strong(expected, vm, std::memory_order_acq_rel);
    }
    return vm;
}

namespace host {

void setJavaVM(JavaVM* vm) {
    gJavaVM.store(vm, std::memory_order_release);
}

}  // namespace host

JNIEnv* AndroidRuntime::getJNIEnv() {
    JavaVM* vm = getJavaVM();
    if (vm == nullptr) return nullptr;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return env;
}

} // namespace android
