/*
 * Gives clients device details, registration and connectivity state, and event registrations, all
 * through one cached IBasicUtils proxy guarded by mLock. The calls go through withService, which
 * locks, acquires a proxy when needed and runs the remote call with the lock held. On top of it,
 * getText serves the string getters, fetchInto fills typed results and handOver registers adapters
 * that forward events to client functions. Failures are logged and reported as false or an empty
 * string, and a failed call does not drop the proxy.
 */
#include <com/talvane/quillet/managers/BasicUtilsManager.h>

#include <android/log.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <com/talvane/quillet/catalog/IBasicUtilsAccessor.h>
#include <com/talvane/quillet/internal/BasicUtilsConnStateChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsDeviceNameChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsInt1CbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsLocaleChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsOOBEEventCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsRegStateChangeCbImpl.h>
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
using catalog::IBasicUtilsAccessor;
using interfaces::IBasicUtils;
using interfaces::KeelAuthTokenResponse;
using interfaces::internal::toUtf8;

namespace {

constexpr const char* kTag = "BasicUtilsManager";
// Used both to subscribe to changes and to read the saved value, so the two uses must keep the
// same key to speak of the same state.
constexpr const char* kLumoConnectivityKey = "com.talvane.speech.CONNECTIVITY_ACTION";

// The reset text near the end is logged only on a death notice in this manager, since no failed
// call drops the proxy here.
const ServiceProfile<IBasicUtils, IBasicUtilsAccessor> kProfile = {
        {
                kTag,
                ANDROID_LOG_ERROR,
                "getBasicUtilsService:failedToObtainBinderForBasicUtilsAccessorSystemService",
                "getBasicUtilsService:getBasicUtilsBinderFailureCode=%d,message=%s",
                "getBasicUtilsService:receivedBadBinder",
                "getBasicUtilsService:failedToLinkToDeathError=%d",
        },
        "QuilletBasicUtilsService",
        Lookup::Check,
        &IBasicUtilsAccessor::getBasicUtilsBinder,
        "isServicePtrValid:nullBasicBinder",
        "connectionToBasicUtilsSvcDied",
        Keep::WhileAlive,
};

// A failed call is logged but keeps the proxy: only a death notice drops it.
bool failed(const Status& status, const char* failureFormat) {
    // The format needs a %d followed by a %s, because callFailed supplies the exception code and
    // then the message.
    return callFailed(status, kTag, failureFormat);
}

// Runs get(&value) and, when the call succeeded, stores the value through out: a failed call
// leaves *out as it was.
template <typename T, typename Get>
bool fetchInto(T* out, const char* failureFormat, Get&& get) {
    // T comes from the caller's pointer, and get must accept a pointer to that same type. The
    // remote call writes to this zeroed local, so a partly filled answer never reaches the caller.
    T value{};
    if (failed(get(&value), failureFormat)) {
        return false;
    }
    *out = value;
    return true;
}

// Registers a new adapter around the client's function. The adapter is made only once a proxy is
// held, so a registration refused for want of a service makes none.
template <typename Adapter, typename Listener, typename Callback>
bool handOver(const sp<IBasicUtils>& proxy,
              Status (IBasicUtils::*registration)(const sp<Listener>&), const Callback& callback,
              const char* failureFormat) {
    // Held as the listener interface rather than the adapter class, because that is the type the
    // registration method takes. Listener is deduced from the method pointer, so callers name only
    // the adapter.
    sp<Listener> adapter = new Adapter(callback);
    // The raw pointer is needed because sp offers no operator for calling through a member
    // pointer.
    return !failed((proxy.get()->*registration)(adapter), failureFormat);
}

// Returns false so that callers can return its result directly. They test their pointers before
// withService, so a null argument neither takes the lock nor acquires a service.
bool invalidArgument() {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "InvalidArgument");
    return false;
}

} // namespace

// The generated getBasicUtilsService acquires a proxy on each call and neither reads nor stores
// mBasicUtils. Only ensureServiceLocked puts the result in the cache, with mLock held.
QUILLET_MANAGER_CORE(BasicUtilsManager, IBasicUtils, mBasicUtils, getBasicUtilsService,
                     resetBasicUtilsService, kProfile)

template <typename Call>
bool BasicUtilsManager::withService(bool logMissing, Call&& call) {
    // The lock is held for the whole of call, and mLock is not recursive, so call must not use
    // another method of this manager that locks. A false result can mean either no service or a
    // failed call.
    return withProxy(
            kProfile, mLock, mBasicUtils, [this] { ensureServiceLocked(); },
            [logMissing] {
                if (logMissing) {
                    __android_log_print(ANDROID_LOG_ERROR, kTag, "getBasicUtilsServiceFailure");
                }
                return false;
            },
            [&](const sp<IBasicUtils>& proxy) { return static_cast<bool>(call(proxy)); });
}

template <typename Get>
std::string BasicUtilsManager::getText(const char* failureFormat, bool logMissing, Get&& get) {
    std::string text;
    // The bool result is dropped on purpose: text is filled only on success, so an empty string
    // stands for no service, a failed call or an empty answer.
    withService(logMissing, [&](const sp<IBasicUtils>& proxy) {
        String16 value;
        if (failed(get(proxy, &value), failureFormat)) {
            return false;
        }
        text = toUtf8(value);
        return true;
    });
    return text;
}

// Passes false for logMissing, so a missing service adds no getBasicUtilsServiceFailure line,
// though a failed call is still logged.
std::string BasicUtilsManager::getCustomerDirectedID() {
    return getText(
            "getCustomerDirectedIDFailureCode=%d,message=%s", false,
            [](const sp<IBasicUtils>& p, String16* v) { return p->getCustomerDirectedID(v); });
}

// On false, the response is left as the caller had it. A missing service is not logged by
// withService here either.
bool BasicUtilsManager::getKeelAuthToken(bool flag, KeelAuthTokenResponse* response) {
    if (response == nullptr) {
        return invalidArgument();
    }
    return withService(false, [&](const sp<IBasicUtils>& proxy) {
        return fetchInto(response, "getKeelAuthTokenFailureCode=%d,message=%s",
                         [&](KeelAuthTokenResponse* v) {
                             return proxy->getKeelAuthToken(flag, v);
                         });
    });
}

// False can mean not registered, no service or a failed call; the log is the only way to tell them
// apart.
bool BasicUtilsManager::getRegistrationState() {
    bool registered = false;
    withService(true, [&](const sp<IBasicUtils>& proxy) {
        return fetchInto(&registered, "getRegistrationStateFailureCode=%d,message=%s",
                         [&](bool* v) { return proxy->getRegistrationState(v); });
    });
    return registered;
}

// The manager keeps no list of adapters, so it does not repeat a registration when a new proxy
// replaces a dead one. This holds for the other event registrations as well.
bool BasicUtilsManager::registerForRegStateChange(std::function<void(bool)> callback) {
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        return handOver<internal::BasicUtilsRegStateChangeCbImpl>(
                proxy, &IBasicUtils::registerForRegStateChange, callback,
                "registerForRegStateChangeFailureCode=%d,message=%s");
    });
}

// As with the registration state, false also covers a missing service and a failed call.
bool BasicUtilsManager::getConnectivityState() {
    bool connected = false;
    withService(true, [&](const sp<IBasicUtils>& proxy) {
        return fetchInto(&connected, "getConnectivityStateFailureCode=%d,message=%s",
                         [&](bool* v) { return proxy->getConnectivityState(v); });
    });
    return connected;
}

bool BasicUtilsManager::registerForConnStateChange(std::function<void(bool)> callback) {
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        return handOver<internal::BasicUtilsConnStateChangeCbImpl>(
                proxy, &IBasicUtils::registerForConnStateChange, callback,
                "registerForConnStateChangeFailureCode=%d,message=%s");
    });
}

std::string BasicUtilsManager::getLocale() {
    return getText("getLocaleFailureCode=%d,message=%s", true,
                   [](const sp<IBasicUtils>& p, String16* v) { return p->getLocale(v); });
}

bool BasicUtilsManager::registerForLocaleChange(std::function<void(std::string)> callback) {
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        return handOver<internal::BasicUtilsLocaleChangeCbImpl>(
                proxy, &IBasicUtils::registerForLocaleChange, callback,
                "registerForLocaleChangeFailureCode=%d,message=%s");
    });
}

std::string BasicUtilsManager::getPFM() {
    return getText("getPFMFailureCode=%d,message=%s", true,
                   [](const sp<IBasicUtils>& p, String16* v) { return p->getPFM(v); });
}

std::string BasicUtilsManager::getDeviceType() {
    return getText("getDeviceTypeFailureCode=%d,message=%s", true,
                   [](const sp<IBasicUtils>& p, String16* v) { return p->getDeviceType(v); });
}

std::string BasicUtilsManager::getDeviceName() {
    return getText("getDeviceNameFailureCode=%d,message=%s", true,
                   [](const sp<IBasicUtils>& p, String16* v) { return p->getDeviceName(v); });
}

std::string BasicUtilsManager::getCountryOfResidence() {
    return getText(
            "getCountryOfResidenceFailureCode=%d,message=%s", true,
            [](const sp<IBasicUtils>& p, String16* v) { return p->getCountryOfResidence(v); });
}

bool BasicUtilsManager::registerForDeviceNameChange(std::function<void(std::string)> callback) {
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        return handOver<internal::BasicUtilsDeviceNameChangeCbImpl>(
                proxy, &IBasicUtils::registerForDeviceNameChange, callback,
                "registerForDeviceNameChangeFailureCode=%d,message=%s");
    });
}

// Failures appear in the log under getDSN, not under the method's name.
std::string BasicUtilsManager::getDeviceSerialNumber() {
    return getText(
            "getDSNFailureCode=%d,message=%s", true,
            [](const sp<IBasicUtils>& p, String16* v) { return p->getDeviceSerialNumber(v); });
}

// The result tells whether the speed was fetched; on false, the value behind the pointer is
// unchanged.
bool BasicUtilsManager::getMaxDownloadSpeed(int* speed) {
    if (speed == nullptr) {
        return invalidArgument();
    }
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        return fetchInto(speed, "getMaxDownloadSpeedCode=%d,message=%s",
                         [&](int32_t* v) { return proxy->getMaxDownloadSpeed(v); });
    });
}

// The bool returned is the success of the query, while the state itself goes through inProgress.
// Failures are logged under isOOBEInProgress, the name of the remote method.
bool BasicUtilsManager::getOOBEState(bool* inProgress) {
    if (inProgress == nullptr) {
        return invalidArgument();
    }
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        return fetchInto(inProgress, "isOOBEInProgressFailureCode=%d,message=%s",
                         [&](bool* v) { return proxy->isOOBEInProgress(v); });
    });
}

bool BasicUtilsManager::registerForOOBEEvents(std::function<void(bool)> callback) {
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        return handOver<internal::BasicUtilsOOBEEventCbImpl>(
                proxy, &IBasicUtils::registerForOOBEEvents, callback,
                "registerForOOBEEventsFailureCode=%d,message=%s");
    });
}

bool BasicUtilsManager::registerForLumoConnectivity(std::function<void(bool)> callback) {
    // An empty client function stays empty, so the adapter drops the events instead of
    // calling nothing.
    std::function<void(int)> asInt;
    if (callback) {
        // Captures a copy of the function, because events arrive after this method has returned.
        // Zero becomes false and any other number true, so 2 is delivered as true.
        asInt = [callback](int value) { callback(value != 0); };
    }
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        // Built here instead of through handOver, whose method pointer takes only a listener,
        // while this registration also takes a key.
        sp<interfaces::IBasicUtilsInt1Cb> adapter = new internal::BasicUtilsInt1CbImpl(asInt);
        return !failed(proxy->registerCallbackInt1(String16(kLumoConnectivityKey), adapter),
                       "registerForLumoConnectivityFailureCode=%d,message=%s");
    });
}

bool BasicUtilsManager::isLumoConnected(bool* connected) {
    if (connected == nullptr) {
        return invalidArgument();
    }
    return withService(true, [&](const sp<IBasicUtils>& proxy) {
        // fetchInto does not fit because the service fills an int32_t and the caller wants a bool.
        // The number is read locally and converted only after the call succeeds.
        int32_t value = 0;
        if (failed(proxy->getSavedStateInt1(String16(kLumoConnectivityKey), &value),
                   "isLumoConnectedFailureCode=%d,message=%s")) {
            return false;
        }
        *connected = value != 0;
        return true;
    });
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
