#include <com/talvane/quillet/managers/AndroidNetProxyManager.h>

#include <android/log.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <com/talvane/quillet/catalog/IAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/internal/NativeIPMonitorCallback.h>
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
using catalog::IAndroidNetProxyAccessor;
using interfaces::IAndroidNetProxy;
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

void logReset() {
    __android_log_print(ANDROID_LOG_WARN, kTag, "connectionToAndroidNetProxySvcDied");
}

} // namespace

AndroidNetProxyManager& AndroidNetProxyManager::getManager() {
    static AndroidNetProxyManager instance;
    return instance;
}

AndroidNetProxyManager::AndroidNetProxyManager() {
    mResetGate = std::make_shared<ResetGate>([this] { resetAndroidNetProxyService(); });
    std::shared_ptr<ResetGate> gate = mResetGate;
    mDeathRecipient = new utils::QuilletDeathRecipient([gate] { gate->run(); });
}

AndroidNetProxyManager::~AndroidNetProxyManager() {
    mResetGate->close();
    std::lock_guard<std::mutex> lock(mLock);
    mAndroidNetProxy = nullptr;
}

int AndroidNetProxyManager::initialize(int timeoutSeconds) {
    return initializeHelper(kTag, timeoutSeconds, [this] {
        std::lock_guard<std::mutex> lock(mLock);
        ensureServiceLocked();
        return mAndroidNetProxy != nullptr;
    });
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

bool AndroidNetProxyManager::isServicePtrValid(sp<IAndroidNetProxy> proxy) {
    return proxyIsValid(kTag, "isServicePtrValid:nullAndroidNetBinder", proxy);
}

void AndroidNetProxyManager::resetAndroidNetProxyService() {
    // Logged before the lock: a running call may hold it for long, and the death notice must
    // not wait behind it to be seen.
    logReset();
    std::lock_guard<std::mutex> lock(mLock);
    mAndroidNetProxy = nullptr;
}

void AndroidNetProxyManager::resetLocked() {
    logReset();
    mAndroidNetProxy = nullptr;
}

void AndroidNetProxyManager::ensureServiceLocked() {
    if (!isServicePtrValid(mAndroidNetProxy)) {
        mAndroidNetProxy = getAndroidNetProxyService();
    }
}

int AndroidNetProxyManager::registerCallback(
        std::string /*name*/, std::function<void(int, std::string, std::string)> callback) {
    std::lock_guard<std::mutex> lock(mLock);
    ensureServiceLocked();
    if (!isServicePtrValid(mAndroidNetProxy)) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "unableToGetHandleToNetProxyService");
        return -1;
    }
    sp<interfaces::IIPMonitorCallback> adapter =
            new internal::NativeIPMonitorCallback(std::move(callback));
    int32_t error = 0;
    Status status = mAndroidNetProxy->registerCallback(adapter, &error);
    if (!status.isOk()) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "registerCallbackFailure=%d,message=%s\n",
                            status.exceptionCode(), status.exceptionMessage().string());
        resetLocked();
        return -1;
    }
    if (error != 0) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "registerCallbackFailed, error=%d", error);
        return -1;
    }
    return 0;
}

std::string AndroidNetProxyManager::getIPAddress() {
    std::lock_guard<std::mutex> lock(mLock);
    ensureServiceLocked();
    if (!isServicePtrValid(mAndroidNetProxy)) {
        return "";
    }
    String16 address;
    std::string text;
    if (mAndroidNetProxy->getIPAddress(&address).isOk()) {
        text = toUtf8(address);
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "getIPAddress, ip=%s", text.c_str());
    return text;
}

int AndroidNetProxyManager::getNetworkState() {
    std::lock_guard<std::mutex> lock(mLock);
    ensureServiceLocked();
    if (!isServicePtrValid(mAndroidNetProxy)) {
        return UNKNOWN;
    }
    String16 reported;
    std::string state;
    if (mAndroidNetProxy->getNetworkState(&reported).isOk()) {
        state = toUtf8(reported);
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "getNetworkState, netState=%s", state.c_str());
    if (state == "CONNECTING") {
        return CONNECTING;
    }
    if (state == "CONNECTED") {
        return CONNECTED;
    }
    if (state == "DISCONNECTING") {
        return DISCONNECTING;
    }
    if (state == "DISCONNECTED") {
        return DISCONNECTED;
    }
    return UNKNOWN;
}

bool AndroidNetProxyManager::registerForProxyDeath(
        android::wp<utils::QuilletDeathRecipient> recipient) {
    std::lock_guard<std::mutex> lock(mLock);
    ensureServiceLocked();
    sp<android::IBinder> binder =
            mAndroidNetProxy != nullptr ? android::IInterface::asBinder(mAndroidNetProxy) : nullptr;
    return registerForProxyDeathHelper(kTag, binder, recipient);
}

bool AndroidNetProxyManager::deregisterForProxyDeath(
        android::wp<utils::QuilletDeathRecipient> recipient) {
    std::lock_guard<std::mutex> lock(mLock);
    sp<android::IBinder> binder =
            mAndroidNetProxy != nullptr ? android::IInterface::asBinder(mAndroidNetProxy) : nullptr;
    return deregisterForProxyDeathHelper(kTag, binder, recipient);
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
