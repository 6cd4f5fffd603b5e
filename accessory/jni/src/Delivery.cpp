/*
 * Decides whether a stack event can go to the managed side. A Delivery gets its environment from
 * the thread check or straight from its creator, and reach() then takes the receiver and method id
 * that call() uses. Handlers test the Delivery first, as reach() needs a valid environment.
 */
#include "Delivery.h"

#include <android_runtime/AndroidRuntime.h>

namespace android {
namespace kirojni {

JNIEnv* checkedCallbackEnv(const char* tag, const char* name, ThreadCheck check) {
    JNIEnv* env = getCallbackEnv();
    // A JNIEnv is valid on its own thread alone, so the callback environment must also be the
    // calling thread's.
    if (env != nullptr && env == AndroidRuntime::getJNIEnv()) return env;
    if (check == ThreadCheck::kStackCallback) KIRO_LOGE(tag, "callback env failed");
    KIRO_LOGE(tag, "Callback: '%s' is not called on the correct thread", name);
    return nullptr;
}

Delivery::Delivery(const char* tag, const char* name, ThreadCheck check)
    : mEnv(checkedCallbackEnv(tag, name, check)), mTag(tag), mDropName(name), mCallbackName(name) {}

Delivery::Delivery(JNIEnv* env, const char* tag, const char* dropName, const char* callbackName)
    : mEnv(env), mTag(tag), mDropName(dropName), mCallbackName(callbackName) {}

bool Delivery::reach(const ManagedReceiver& receiver, const std::atomic<jmethodID>& method) {
    mReceiver.acquire(mEnv, receiver);
    mMethod = method.load(std::memory_order_acquire);
    if (mReceiver.get() != nullptr && mMethod != nullptr) return true;
    KIRO_LOGE(mTag, "%s: no managed receiver bound, event dropped", mDropName);
    return false;
}

} // namespace kirojni
} // namespace android
