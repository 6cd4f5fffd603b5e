/*
 * Answers IP address and network state queries and registers a monitor callback through one cached
 * IAndroidNetProxy, held in mAndroidNetProxy and guarded by mLock. A query or registration takes
 * the lock, lets ensureServiceLocked replace an unusable proxy, then makes the remote call with
 * the lock still held. If there is still no usable proxy, a fixed fallback is returned. A
 * registration call that fails drops the cached proxy, so the next call acquires a new one,
 * whereas a failed query keeps it.
 */
#include <com/talvane/quillet/managers/AndroidNetProxyManager.h>

#include <android/log.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <com/talvane/quillet/catalog/IAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/internal/NativeIPMonitorCallback.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "Acquisition.h"
#include "ManagerFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

using android::sp;
using android::String16;
using catalog::IAndroidNetProxyAccessor;
using interfaces::IAndroidNetProxy;
using interfaces::internal::toUtf8;

namespace {

constexpr const char* kTag = "AndroidNetProxyManager";

// The entries match the ServiceProfile fields by position. Keep::WhileAlive makes isUsable run the
// full validity test instead of a plain null check, so a held proxy that fails it is replaced on
// the next call. This must stay at namespace scope, because the macro below reads it inside a
// lambda that captures nothing.
const ServiceProfile<IAndroidNetProxy, IAndroidNetProxyAccessor> kProfile = {
        {
                kTag,
                ANDROID_LOG_ERROR,
                "getAndroidNetProxyService:failedToObtainBinderForAndroidNetProxySystemService",
                "getAndroidNetProxyService:getAndroidNetProxyBinderFailureCode=%d,message=%s",
                "getAndroidNetProxyService:receivedBadBinder\n",
                "getAndroidNetProxyService:failedToLinkToDeathError=%d",
        },
        "QuilletAndroidNetProxyService",
        Lookup::Wait,
        &IAndroidNetProxyAccessor::getAndroidNetProxyBinder,
        "isServicePtrValid:nullAndroidNetBinder",
        "connectionToAndroidNetProxySvcDied",
        Keep::WhileAlive,
};

} // namespace

QUILLET_MANAGER_CORE(AndroidNetProxyManager, IAndroidNetProxy, mAndroidNetProxy,
                     getAndroidNetProxyService, resetAndroidNetProxyService, kProfile)

void AndroidNetProxyManager::resetLocked() {
    // Clears the proxy without taking mLock, since withProxy already holds it when
    // registerCallback gets here. Going through resetAndroidNetProxyService instead would lock the
    // same std::mutex twice.
    dropLocked(kTag, kProfile.reset, &mAndroidNetProxy);
}

// Gives 0 once registered, and -1 alike for a missing service, a failed call or an error reported
// by the service.
int AndroidNetProxyManager::registerCallback(
        std::string /*name*/, std::function<void(int, std::string, std::string)> callback) {
    return withProxy(
            kProfile, mLock, mAndroidNetProxy, [this] { ensureServiceLocked(); },
            [] {
                __android_log_print(ANDROID_LOG_ERROR, kTag, "unableToGetHandleToNetProxyService");
                return -1;
            },
            [&](const sp<IAndroidNetProxy>& proxy) {
                // The client's function can be moved out because withProxy runs this lambda at
                // most once. The manager keeps no reference to the adapter after returning.
                sp<interfaces::IIPMonitorCallback> adapter =
                        new internal::NativeIPMonitorCallback(std::move(callback));
                int32_t error = 0;
                if (callFailed(proxy->registerCallback(adapter, &error), kTag,
                               "registerCallbackFailure=%d,message=%s\n")) {
                    resetLocked();
                    return -1;
                }
                // Here the call itself went through and the service refused the request, so the
                // proxy is kept.
                if (error != 0) {
                    __android_log_print(ANDROID_LOG_ERROR, kTag,
                                        "registerCallbackFailed, error=%d", error);
                    return -1;
                }
                return 0;
            });
}

std::string AndroidNetProxyManager::getIPAddress() {
    return withProxy(
            kProfile, mLock, mAndroidNetProxy, [this] { ensureServiceLocked(); },
            [] { return std::string(); },
            [](const sp<IAndroidNetProxy>& proxy) {
                String16 address;
                std::string text;
                // A failed call leaves text empty, the same result as a missing service, and the
                // debug line is still written.
                if (proxy->getIPAddress(&address).isOk()) {
                    text = toUtf8(address);
                }
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "getIPAddress, ip=%s", text.c_str());
                return text;
            });
}

int AndroidNetProxyManager::getNetworkState() {
    return withProxy(
            kProfile, mLock, mAndroidNetProxy, [this] { ensureServiceLocked(); },
            [] { return static_cast<int>(UNKNOWN); },
            [](const sp<IAndroidNetProxy>& proxy) {
                String16 reported;
                std::string state;
                if (proxy->getNetworkState(&reported).isOk()) {
                    state = toUtf8(reported);
                }
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "getNetworkState, netState=%s",
                                    state.c_str());
                // The match is exact and case-sensitive. After a failed call state is empty, which
                // falls through to UNKNOWN just as an unlisted word does.
                if (state == "CONNECTING") {
                    return static_cast<int>(CONNECTING);
                }
                if (state == "CONNECTED") {
                    return static_cast<int>(CONNECTED);
                }
                if (state == "DISCONNECTING") {
                    return static_cast<int>(DISCONNECTING);
                }
                if (state == "DISCONNECTED") {
                    return static_cast<int>(DISCONNECTED);
                }
                return static_cast<int>(UNKNOWN);
            });
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
