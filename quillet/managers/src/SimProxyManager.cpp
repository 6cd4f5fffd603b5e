#include <com/talvane/quillet/managers/SimProxyManager.h>

#include <android/log.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <com/talvane/quillet/catalog/ISimProxyAccessor.h>
#include <com/talvane/quillet/internal/SimProxyDirectiveCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyEventStatusCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyPublishStatusCallbackImpl.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "Acquisition.h"
#include "ResetGate.h"

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

using android::sp;
using android::String16;
using android::binder::Status;
using catalog::ISimProxyAccessor;
using interfaces::ISimProxy;
using interfaces::SimProxyDirective;
using interfaces::SimProxyEvent;
using interfaces::SimProxyEventResult;
using interfaces::SimProxyPublishResult;
using interfaces::internal::toUtf16;

namespace {

constexpr const char* kTag = "SimProxyManager";
constexpr const char* kServiceName = "QuilletSimProxyService";

const AcquisitionTexts kTexts = {
        kTag,
        ANDROID_LOG_WARN,
        "getSimProxyService:failedToObtainBinderForSimProxyAccessorSystemService",
        "getSimProxyService:getSimProxyIBinderFailureCode=%d,message=%s",
        "getSimProxyService:receivedBadBinder\n",
        "getSimProxyService:failedToLinkToDeathError=%d",
};

void logReset() {
    __android_log_print(ANDROID_LOG_WARN, kTag, "connectionToSimProxySvcDied");
}

} // namespace

SimProxyManager& SimProxyManager::getManager() {
    static SimProxyManager instance;
    return instance;
}

SimProxyManager::SimProxyManager() {
    mResetGate = std::make_shared<ResetGate>([this] { resetSimProxyService(); });
    std::shared_ptr<ResetGate> gate = mResetGate;
    mDeathRecipient = new utils::QuilletDeathRecipient([gate] { gate->run(); });
}

SimProxyManager::~SimProxyManager() {
    mResetGate->close();
    std::lock_guard<std::mutex> lock(mLock);
    mSimProxy = nullptr;
}

int SimProxyManager::initialize(int timeoutSeconds) {
    return initializeHelper(kTag, timeoutSeconds, [this] {
        std::lock_guard<std::mutex> lock(mLock);
        ensureServiceLocked();
        return mSimProxy != nullptr;
    });
}

sp<ISimProxy> SimProxyManager::getSimProxyService() {
    return acquireService<ISimProxy, ISimProxyAccessor>(
            kTexts, String16(kServiceName), Lookup::Check,
            [](const sp<ISimProxyAccessor>& accessor, sp<ISimProxy>* proxy) {
                return accessor->getSimProxyIBinder(proxy);
            },
            [this](const sp<ISimProxy>& proxy) { return isServicePtrValid(proxy); },
            mDeathRecipient);
}

bool SimProxyManager::isServicePtrValid(sp<ISimProxy> proxy) {
    return proxyIsValid(kTag, "isServicePtrValid:nullSimBinder", proxy);
}

void SimProxyManager::resetSimProxyService() {
    // Logged before the lock: a running call may hold it for long, and the death notice must
    // not wait behind it to be seen.
    logReset();
    std::lock_guard<std::mutex> lock(mLock);
    mSimProxy = nullptr;
}

void SimProxyManager::resetLocked() {
    logReset();
    mSimProxy = nullptr;
}

void SimProxyManager::ensureServiceLocked() {
    if (!isServicePtrValid(mSimProxy)) {
        mSimProxy = getSimProxyService();
    }
}

template <typename Call>
bool SimProxyManager::callService(const char* failureFormat, Call&& call) {
    std::lock_guard<std::mutex> lock(mLock);
    ensureServiceLocked();
    if (!isServicePtrValid(mSimProxy)) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "unableToGetHandleToSimProxyService");
        return false;
    }
    bool ok = false;
    Status status = call(mSimProxy, &ok);
    if (!status.isOk()) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, failureFormat, status.exceptionCode(),
                            status.exceptionMessage().string());
        resetLocked();
        return false;
    }
    return ok;
}

bool SimProxyManager::sendEvent(const SimProxyEvent& event,
                                std::function<void(const SimProxyEventResult&)> onResult) {
    return callService("sendEventFailureCode=%d,message=%s\n",
                       [&](const sp<ISimProxy>& proxy, bool* ok) {
                           sp<interfaces::ISimProxyEventStatusCallback> callback;
                           if (onResult) {
                               callback = new internal::SimProxyEventStatusCallbackImpl(onResult);
                           }
                           return proxy->sendEvent(event, callback, ok);
                       });
}

bool SimProxyManager::publishDeviceCapabilities(
        const SimProxyEvent& event, std::function<void(const SimProxyPublishResult&)> onResult) {
    return callService("publishCapabilityFailureCode=%d,message=%s\n",
                       [&](const sp<ISimProxy>& proxy, bool* ok) {
                           sp<interfaces::ISimProxyPublishStatusCallback> callback;
                           if (onResult) {
                               callback = new internal::SimProxyPublishStatusCallbackImpl(onResult);
                           }
                           return proxy->publishDeviceCapabilities(event, callback, ok);
                       });
}

bool SimProxyManager::registerForDirectives(
        const std::string& directiveNamespace, const std::string& directiveName,
        std::function<void(const SimProxyDirective&)> onDirective) {
    if (!onDirective) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "nullDirectiveCallback");
        return false;
    }
    return callService("registerForDirectivesFailureCode=%d,message=%s\n",
                       [&](const sp<ISimProxy>& proxy, bool* ok) {
                           sp<interfaces::ISimProxyDirectiveCallback> callback =
                                   new internal::SimProxyDirectiveCallbackImpl(onDirective);
                           return proxy->registerForDirectives(toUtf16(directiveNamespace),
                                                               toUtf16(directiveName), callback,
                                                               ok);
                       });
}

bool SimProxyManager::registerForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient) {
    std::lock_guard<std::mutex> lock(mLock);
    ensureServiceLocked();
    sp<android::IBinder> binder =
            mSimProxy != nullptr ? android::IInterface::asBinder(mSimProxy) : nullptr;
    return registerForProxyDeathHelper(kTag, binder, recipient);
}

bool SimProxyManager::deregisterForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient) {
    std::lock_guard<std::mutex> lock(mLock);
    sp<android::IBinder> binder =
            mSimProxy != nullptr ? android::IInterface::asBinder(mSimProxy) : nullptr;
    return deregisterForProxyDeathHelper(kTag, binder, recipient);
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
