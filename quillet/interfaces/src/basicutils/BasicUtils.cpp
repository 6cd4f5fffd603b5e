// Proxy and stub of the device-utilities service interface.
#include <com/talvane/quillet/interfaces/BnBasicUtils.h>
#include <com/talvane/quillet/interfaces/BpBasicUtils.h>
#include <com/talvane/quillet/interfaces/IBasicUtils.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

// Carries the IBasicUtils calls across binder, one side in each half of the code. A proxy method
// hands its transaction code and arguments to callRemote or callRemoteNoResult, which send them
// behind the interface token, wait for the reply and turn every failure into the returned status.
// On the other side onTransact looks the code up in a table and runs the matching method of the
// implementation. The descriptor defined here is the token the proxy writes and the stub checks,
// and it also decides whether asInterface gives the local object or a new proxy. The proxy methods
// keep no results, so a getter asks the remote afresh.
QUILLET_IMPLEMENT_INTERFACE(IBasicUtils, BpBasicUtils, "com.talvane.quillet.interfaces.IBasicUtils")

android::binder::Status BpBasicUtils::getCustomerDirectedID(android::String16* id) {
    // The name in quotes serves only the refusal of a null id, which happens before anything is
    // sent. A failed transaction or a status that is not ok leaves *id as the caller had it.
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getCustomerDirectedID,
            "getCustomerDirectedID", id);
}

// The request holds flag alone. The response comes back as a record, so a presence marker of 0 in
// the reply ends in UNEXPECTED_NULL rather than an empty response.
android::binder::Status BpBasicUtils::getKeelAuthToken(bool flag,
        KeelAuthTokenResponse* response) {
    // callRemote takes the place for the result before the arguments, hence response ahead of
    // flag; in the interface method the result must stay last, which serveCall asserts.
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getKeelAuthToken,
            "getKeelAuthToken", response, flag);
}

// Check the status before using *registered: after a failed call it still holds the caller's
// earlier value, which looks just like an answer.
android::binder::Status BpBasicUtils::getRegistrationState(bool* registered) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getRegistrationState,
            "getRegistrationState", registered);
}

// The callback travels as a strong binder, so the service calls back into the caller's own object.
// A null callback is still sent, as a null binder, and the stub refuses it with UNKNOWN_ERROR
// before the implementation runs.
android::binder::Status BpBasicUtils::registerForRegStateChange(
        const android::sp<IBasicUtilsRegStateChangeCb>& callback) {
    return callRemoteNoResult(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForRegStateChange,
            callback);
}

android::binder::Status BpBasicUtils::getConnectivityState(bool* connected) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getConnectivityState,
            "getConnectivityState", connected);
}

android::binder::Status BpBasicUtils::registerForConnStateChange(
        const android::sp<IBasicUtilsConnStateChangeCb>& callback) {
    return callRemoteNoResult(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForConnStateChange,
            callback);
}

// The text stays UTF-16 all the way and does not pass through toUtf8, so a NUL character inside it
// would not cut it short.
android::binder::Status BpBasicUtils::getLocale(android::String16* locale) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getLocale, "getLocale",
            locale);
}

// The reply carries a status and no locale; a caller that needs the present value has to ask
// getLocale as well.
android::binder::Status BpBasicUtils::registerForLocaleChange(
        const android::sp<IBasicUtilsLocaleChangeCb>& callback) {
    return callRemoteNoResult(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForLocaleChange,
            callback);
}

android::binder::Status BpBasicUtils::getPFM(android::String16* value) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getPFM, "getPFM", value);
}

// If the implementation stores 40, the reply is an ok status header followed by the int32 40, and
// *speed becomes 40. If it returns an error, the reply ends after the status and *speed is not
// touched.
android::binder::Status BpBasicUtils::getMaxDownloadSpeed(int32_t* speed) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getMaxDownloadSpeed,
            "getMaxDownloadSpeed", speed);
}

android::binder::Status BpBasicUtils::isOOBEInProgress(bool* inProgress) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_isOOBEInProgress,
            "isOOBEInProgress", inProgress);
}

android::binder::Status BpBasicUtils::registerForOOBEEvents(
        const android::sp<IBasicUtilsOOBEEventCb>& callback) {
    return callRemoteNoResult(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForOOBEEvents,
            callback);
}

android::binder::Status BpBasicUtils::registerCallbackInt1(const android::String16& key,
        const android::sp<IBasicUtilsInt1Cb>& callback) {
    // key must be written before callback, because the stub reads by the parameter order of the
    // interface method and would otherwise take the binder for a string.
    return callRemoteNoResult(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerCallbackInt1, key,
            callback);
}

android::binder::Status BpBasicUtils::getSavedStateInt1(const android::String16& key,
        int32_t* value) {
    // value is only where the answer goes and is never sent; the request is the token and key.
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getSavedStateInt1,
            "getSavedStateInt1", value, key);
}

android::binder::Status BpBasicUtils::getDeviceType(android::String16* type) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getDeviceType,
            "getDeviceType", type);
}

android::binder::Status BpBasicUtils::getDeviceName(android::String16* name) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getDeviceName,
            "getDeviceName", name);
}

// A null string in an ok reply is not taken for an empty one: the read gives UNEXPECTED_NULL, and
// that becomes the returned status.
android::binder::Status BpBasicUtils::getCountryOfResidence(
        android::String16* country) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getCountryOfResidence,
            "getCountryOfResidence", country);
}

android::binder::Status BpBasicUtils::registerForDeviceNameChange(
        const android::sp<IBasicUtilsDeviceNameChangeCb>& callback) {
    return callRemoteNoResult(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForDeviceNameChange,
            callback);
}

android::binder::Status BpBasicUtils::getDeviceSerialNumber(android::String16* serial) {
    return callRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getDeviceSerialNumber,
            "getDeviceSerialNumber", serial);
}

// A served call goes through token check, arguments, method and reply, stopping at the first
// failure. A result the implementation leaves unset is still sent with an ok status as its blank
// value, such as 0 for getSavedStateInt1 or false for isOOBEInProgress.
android::status_t BnBasicUtils::onTransact(uint32_t code, const android::Parcel& data,
                                           android::Parcel* reply, uint32_t flags) {
    // The entries point at the interface's virtual methods, so the call lands in the
    // implementation's override. A new method needs a row here, or its code falls through to
    // BBinder. All rows keep the default Callbacks::Required, which is what refuses null
    // callbacks.
    static const Route<BnBasicUtils> kRoutes[] = {
            {IBasicUtils::TRANSACTION_getCustomerDirectedID,
             served<&IBasicUtils::getCustomerDirectedID>},
            {IBasicUtils::TRANSACTION_getKeelAuthToken, served<&IBasicUtils::getKeelAuthToken>},
            {IBasicUtils::TRANSACTION_getRegistrationState,
             served<&IBasicUtils::getRegistrationState>},
            {IBasicUtils::TRANSACTION_registerForRegStateChange,
             served<&IBasicUtils::registerForRegStateChange>},
            {IBasicUtils::TRANSACTION_getConnectivityState,
             served<&IBasicUtils::getConnectivityState>},
            {IBasicUtils::TRANSACTION_registerForConnStateChange,
             served<&IBasicUtils::registerForConnStateChange>},
            {IBasicUtils::TRANSACTION_getLocale, served<&IBasicUtils::getLocale>},
            {IBasicUtils::TRANSACTION_registerForLocaleChange,
             served<&IBasicUtils::registerForLocaleChange>},
            {IBasicUtils::TRANSACTION_getPFM, served<&IBasicUtils::getPFM>},
            {IBasicUtils::TRANSACTION_getMaxDownloadSpeed,
             served<&IBasicUtils::getMaxDownloadSpeed>},
            {IBasicUtils::TRANSACTION_isOOBEInProgress, served<&IBasicUtils::isOOBEInProgress>},
            {IBasicUtils::TRANSACTION_registerForOOBEEvents,
             served<&IBasicUtils::registerForOOBEEvents>},
            {IBasicUtils::TRANSACTION_registerCallbackInt1,
             served<&IBasicUtils::registerCallbackInt1>},
            {IBasicUtils::TRANSACTION_getSavedStateInt1, served<&IBasicUtils::getSavedStateInt1>},
            {IBasicUtils::TRANSACTION_getDeviceType, served<&IBasicUtils::getDeviceType>},
            {IBasicUtils::TRANSACTION_getDeviceName, served<&IBasicUtils::getDeviceName>},
            {IBasicUtils::TRANSACTION_getCountryOfResidence,
             served<&IBasicUtils::getCountryOfResidence>},
            {IBasicUtils::TRANSACTION_registerForDeviceNameChange,
             served<&IBasicUtils::registerForDeviceNameChange>},
            {IBasicUtils::TRANSACTION_getDeviceSerialNumber,
             served<&IBasicUtils::getDeviceSerialNumber>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        // Pass on out, not reply: reply may be null, while out is then the scratch parcel. The
        // BBinder qualifier keeps this from calling the override again without end.
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
