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
using android::binder::Status;
using catalog::IAndroidNetProxyAccessor;
using interfaces::IAndroidNetProxy;
using interfaces::internal::binderOf;
using interfaces::internal::toUtf8;

namespace {

constexpr const char* kTag = "AndroidNetProxyManager";
const String16 kServiceName("QuilletAndroidNetProxyService");

const AcquisitionTexts kTexts = {
        kTag,
        ANDROID_LOG_ERROR,
        "getAndroidNetProxyService:failedToObtainBinderForAndroidNetProxySystemService",
        "getAndroidNetProxyService:getAndroidNetProxyBinderFailureCode=%d,message=%s",
        "getAndroidNetProxyService:receivedBadBinder\n",
        "getAndroidNetProxyService:failedToLinkToDeathError=%d",
};

constexpr const char* kResetText = "connectionToAndroidNetProxySvcDied";

} // namespace

AndroidNetProxyManager& AndroidNetProxyManager::getManager() {
    static AndroidNetProxyManager instance;
    return instance;
}

AndroidNetProxyManager::AndroidNetProxyManager()
    : mResetGate(openResetGate([this] { resetAndroidNetProxyService(); }, &mDeathRecipient)) {}

AndroidNetProxyManager::~AndroidNetProxyManager() {
    closeManager(*mResetGate, mLock, &mAndroidNetProxy);
}

int AndroidNetProxyManager::initialize(int timeoutSeconds) {
    return initializeHelper(kTag, timeoutSeconds,
                            holdsProxy(mLock, mAndroidNetProxy, [this] { ensureServiceLocked(); }));
}

sp<IAndroidNetProxy> AndroidNetProxyManager::getAndroidNetProxyService() {
    return acquireService<IAndroidNetProxy, IAndroidNetProxyAccessor>(
            kTexts, kServiceName, Lookup::Wait,
            [](const sp<IAndroidNetProxyAccessor>& accessor, sp<IAndroidNetProxy>* proxy) {
                return accessor->getAndroidNetProxyBinder(proxy);
            },
            [this](const sp<IAndroidNetProxy>& proxy) { return isServicePtrValid(proxy); },
            mDeathRecipient);
}

namespace {

// A cached proxy is replaced once its binder has died.
bool isUsable(const sp<IAndroidNetProxy>& proxy) {
    return proxyIsValid(kTag, "isServicePtrValid:nullAndroidNetBinder", proxy);
}

} // namespace

bool AndroidNetProxyManager::isServicePtrValid(sp<IAndroidNetProxy> proxy) {
    return isUsable(proxy);
}

void AndroidNetProxyManager::resetAndroidNetProxyService() {
    resetAfterDeath(kTag, kResetText, mLock, &mAndroidNetProxy);
}

void AndroidNetProxyManager::resetLocked() {
    dropLocked(kTag, kResetText, &mAndroidNetProxy);
}

void AndroidNetProxyManager::ensureServiceLocked() {
    replaceUnusable(&mAndroidNetProxy, isUsable, [this] { return getAndroidNetProxyService(); });
}

int AndroidNetProxyManager::registerCallback(
        std::string /*name*/, std::function<void(int, std::string, std::string)> callback) {
    return withProxy(
            mLock, mAndroidNetProxy, [this] { ensureServiceLocked(); }, isUsable,
            [] {
                __android_log_print(ANDROID_LOG_ERROR, kTag, "unableToGetHandleToNetProxyService");
                return -1;
            },
            [&](const sp<IAndroidNetProxy>& proxy) {
                sp<interfaces::IIPMonitorCallback> adapter =
                        new internal::NativeIPMonitorCallback(std::move(callback));
                int32_t error = 0;
                if (callFailed(proxy->registerCallback(adapter, &error), kTag,
                               "registerCallbackFailure=%d,message=%s\n")) {
                    resetLocked();
                    return -1;
                }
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
            mLock, mAndroidNetProxy, [this] { ensureServiceLocked(); }, isUsable,
            [] { return std::string(); },
            [](const sp<IAndroidNetProxy>& proxy) {
                String16 address;
                std::string text;
                if (proxy->getIPAddress(&address).isOk()) {
                    text = toUtf8(address);
                }
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "getIPAddress, ip=%s", text.c_str());
                return text;
            });
}

int AndroidNetProxyManager::getNetworkState() {
    return withProxy(
            mLock, mAndroidNetProxy, [this] { ensureServiceLocked(); }, isUsable,
            [] { return static_cast<int>(UNKNOWN); },
            [](const sp<IAndroidNetProxy>& proxy) {
                String16 reported;
                std::string state;
                if (proxy->getNetworkState(&reported).isOk()) {
                    state = toUtf8(reported);
                }
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "getNetworkState, netState=%s",
                                    state.c_str());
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

bool AndroidNetProxyManager::registerForProxyDeath(
        android::wp<utils::QuilletDeathRecipient> recipient) {
    std::lock_guard<std::mutex> lock(mLock);
    ensureServiceLocked();
    sp<android::IBinder> binder = binderOf(mAndroidNetProxy);
    return registerForProxyDeathHelper(kTag, binder, recipient);
}

bool AndroidNetProxyManager::deregisterForProxyDeath(
        android::wp<utils::QuilletDeathRecipient> recipient) {
    std::lock_guard<std::mutex> lock(mLock);
    sp<android::IBinder> binder = binderOf(mAndroidNetProxy);
    return deregisterForProxyDeathHelper(kTag, binder, recipient);
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
