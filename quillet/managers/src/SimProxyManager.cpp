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
#include "ManagerFrame.h"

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
using interfaces::internal::binderOf;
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

constexpr const char* kResetText = "connectionToSimProxySvcDied";

} // namespace

SimProxyManager& SimProxyManager::getManager() {
    static SimProxyManager instance;
    return instance;
}

SimProxyManager::SimProxyManager()
    : mResetGate(openResetGate([this] { resetSimProxyService(); }, &mDeathRecipient)) {}

SimProxyManager::~SimProxyManager() {
    closeManager(*mResetGate, mLock, &mSimProxy);
}

int SimProxyManager::initialize(int timeoutSeconds) {
    return initializeHelper(kTag, timeoutSeconds,
                            holdsProxy(mLock, mSimProxy, [this] { ensureServiceLocked(); }));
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
    resetAfterDeath(kTag, kResetText, mLock, &mSimProxy);
}

void SimProxyManager::resetLocked() {
    dropLocked(kTag, kResetText, &mSimProxy);
}

void SimProxyManager::ensureServiceLocked() {
    replaceUnusable(
            &mSimProxy, [this](const sp<ISimProxy>& proxy) { return isServicePtrValid(proxy); },
            [this] { return getSimProxyService(); });
}

template <typename Call>
bool SimProxyManager::callService(const char* failureFormat, Call&& call) {
    return withProxy(
            mLock, mSimProxy, [this] { ensureServiceLocked(); },
            [this](const sp<ISimProxy>& proxy) { return isServicePtrValid(proxy); },
            [] {
                __android_log_print(ANDROID_LOG_ERROR, kTag, "unableToGetHandleToSimProxyService");
                return false;
            },
            [&](const sp<ISimProxy>& proxy) {
                bool ok = false;
                if (callFailed(call(proxy, &ok), kTag, failureFormat)) {
                    resetLocked();
                    return false;
                }
                return ok;
            });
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
    sp<android::IBinder> binder = binderOf(mSimProxy);
    return registerForProxyDeathHelper(kTag, binder, recipient);
}

bool SimProxyManager::deregisterForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient) {
    std::lock_guard<std::mutex> lock(mLock);
    sp<android::IBinder> binder = binderOf(mSimProxy);
    return deregisterForProxyDeathHelper(kTag, binder, recipient);
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
