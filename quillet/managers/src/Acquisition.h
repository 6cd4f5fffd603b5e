// The lookup sequence the four managers share: service manager, catalog accessor, validity
// test and death link. Each manager supplies its own texts.
#pragma once

#include <functional>

#include <android/log.h>
#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <binder/Status.h>
#include <utils/Errors.h>
#include <utils/String16.h>

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

struct AcquisitionTexts {
    const char* tag;
    int noBinderPriority;
    const char* noBinder;
    const char* accessorFailed; // takes the exception code and the message
    const char* notValid;       // logged at warning level
    const char* linkFailed;     // takes the link result
};

enum class Lookup { Check, Wait };

// Accessor is the catalog interface; fetch calls its one method. Returns null on any failure,
// after logging it.
template <typename Proxy, typename Accessor>
android::sp<Proxy> acquireService(
        const AcquisitionTexts& texts, const android::String16& serviceName, Lookup lookup,
        const std::function<android::binder::Status(const android::sp<Accessor>&,
                                                    android::sp<Proxy>*)>& fetch,
        const std::function<bool(const android::sp<Proxy>&)>& isValid,
        const android::sp<android::IBinder::DeathRecipient>& recipient) {
    android::sp<android::IServiceManager> serviceManager = android::defaultServiceManager();
    android::sp<android::IBinder> binder;
    if (serviceManager != nullptr) {
        binder = lookup == Lookup::Wait ? serviceManager->getService(serviceName)
                                        : serviceManager->checkService(serviceName);
    }
    if (binder == nullptr) {
        __android_log_print(texts.noBinderPriority, texts.tag, "%s", texts.noBinder);
        return nullptr;
    }
    // Death notices and callbacks need pool threads; starting an already started pool is a
    // no-op, so every acquisition asks.
    android::ProcessState::self()->startThreadPool();

    android::sp<Accessor> accessor = Accessor::asInterface(binder);
    android::sp<Proxy> proxy;
    if (accessor == nullptr) {
        __android_log_print(ANDROID_LOG_WARN, texts.tag, "%s", texts.notValid);
        return nullptr;
    }
    android::binder::Status status = fetch(accessor, &proxy);
    if (status.exceptionCode() != 0) {
        __android_log_print(ANDROID_LOG_ERROR, texts.tag, texts.accessorFailed,
                            status.exceptionCode(), status.exceptionMessage().string());
        return nullptr;
    }
    if (!isValid(proxy)) {
        __android_log_print(ANDROID_LOG_WARN, texts.tag, "%s", texts.notValid);
        return nullptr;
    }
    android::status_t linked =
            android::IInterface::asBinder(proxy)->linkToDeath(recipient, nullptr, 0);
    if (linked != android::OK) {
        __android_log_print(ANDROID_LOG_ERROR, texts.tag, texts.linkFailed, linked);
    }
    return proxy;
}

// Shared validity rule: a proxy is usable when it has a binder that is still alive.
template <typename Proxy>
bool proxyIsValid(const char* tag, const char* noBinderText, const android::sp<Proxy>& proxy) {
    if (proxy == nullptr) {
        return false;
    }
    android::sp<android::IBinder> binder = android::IInterface::asBinder(proxy);
    if (binder == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s", noBinderText);
        return false;
    }
    return binder->isBinderAlive();
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
