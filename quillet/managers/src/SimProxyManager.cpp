/*
 * Forwards client requests to the SimProxy service over binder, using a proxy cached in mSimProxy
 * and guarded by mLock. The three request methods go through callService(), which hands
 * withProxy() the way to acquire a proxy, the answer for having none, and the call itself. A
 * binder failure drops the cached proxy, so a later request acquires it anew. Client functions are
 * wrapped in binder callback objects through which the service can report back.
 */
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
using catalog::ISimProxyAccessor;
using interfaces::ISimProxy;
using interfaces::SimProxyDirective;
using interfaces::SimProxyEvent;
using interfaces::SimProxyEventResult;
using interfaces::SimProxyPublishResult;
using interfaces::internal::toUtf16;

namespace {

constexpr const char* kTag = "SimProxyManager";

// The accessor is looked up under this service name, and its getSimProxyIBinder() then supplies
// the SimProxy binder. AcquisitionTest matches the tag, the priorities and several of these texts
// exactly, so a change here needs the same change in its SimProxy row. The binder failure format
// takes an int code, then a message.
const ServiceProfile<ISimProxy, ISimProxyAccessor> kProfile = {
        {
                kTag,
                ANDROID_LOG_WARN,
                "getSimProxyService:failedToObtainBinderForSimProxyAccessorSystemService",
                "getSimProxyService:getSimProxyIBinderFailureCode=%d,message=%s",
                "getSimProxyService:receivedBadBinder\n",
                "getSimProxyService:failedToLinkToDeathError=%d",
        },
        "QuilletSimProxyService",
        Lookup::Check,
        &ISimProxyAccessor::getSimProxyIBinder,
        "isServicePtrValid:nullSimBinder",
        "connectionToSimProxySvcDied",
        Keep::WhileAlive,
};

} // namespace

QUILLET_MANAGER_CORE(SimProxyManager, ISimProxy, mSimProxy, getSimProxyService,
                     resetSimProxyService, kProfile)

void SimProxyManager::resetLocked() {
    dropLocked(kTag, kProfile.reset, &mSimProxy);
}

template <typename Call>
bool SimProxyManager::callService(const char* failureFormat, Call&& call) {
    // A false result covers three outcomes: no proxy, a failed binder call, or a service that
    // answered false. Of the last two, just the failed call drops the proxy.
    return withProxy(
            kProfile, mLock, mSimProxy, [this] { ensureServiceLocked(); },
            [] {
                __android_log_print(ANDROID_LOG_ERROR, kTag, "unableToGetHandleToSimProxyService");
                return false;
            },
            [&](const sp<ISimProxy>& proxy) {
                // Starts as false so that a call which leaves the answer unset is not reported as
                // success.
                bool ok = false;
                if (callFailed(call(proxy, &ok), kTag, failureFormat)) {
                    // The manager lock is held while the call runs, so the proxy is dropped
                    // through the Locked method.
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
                           // An empty function sends a null callback instead of a wrapper, so the
                           // service is given nothing to report to.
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
    // Unlike the result functions of the other two requests, this one is required: a registration
    // with nothing to run is refused before a proxy is acquired.
    if (!onDirective) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "nullDirectiveCallback");
        return false;
    }
    return callService("registerForDirectivesFailureCode=%d,message=%s\n",
                       [&](const sp<ISimProxy>& proxy, bool* ok) {
                           // The adapter stores its own copy of onDirective, because directives
                           // can arrive after this method has returned.
                           sp<interfaces::ISimProxyDirectiveCallback> callback =
                                   new internal::SimProxyDirectiveCallbackImpl(onDirective);
                           return proxy->registerForDirectives(toUtf16(directiveNamespace),
                                                               toUtf16(directiveName), callback,
                                                               ok);
                       });
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
