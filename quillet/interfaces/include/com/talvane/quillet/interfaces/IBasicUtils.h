// The device-utilities service: identity, locale, states, tokens, and their change callbacks.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IBasicUtilsConnStateChangeCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsDeviceNameChangeCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsInt1Cb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsLocaleChangeCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsOOBEEventCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsRegStateChangeCb.h>
#include <com/talvane/quillet/interfaces/KeelAuthTokenResponse.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

// Declares the binder contract of a device-utilities service as pure virtual calls, so a caller
// uses a local implementation and a remote proxy through the same pointer from asInterface. Each
// call returns a binder Status, and a getter hands its answer back through its last pointer
// argument, which is to be read only once the Status is ok. The registration calls take a callback
// binder instead and have no output beyond the Status. Values such as the locale or device name
// have both a getter and a registration.
class IBasicUtils : public android::IInterface {
public:
    // The codes are the wire format: the proxy sends the number and the receiver picks the method
    // by it, so both ends need the same values. FIRST_CALL_TRANSACTION is 1, so
    // getCustomerDirectedID is 1 and getDeviceSerialNumber is 1 + 18 = 19. Inserting or reordering
    // an entry would make a peer built with the old numbers reach another method; a new call goes
    // last, at offset 19.
    enum : uint32_t {
        TRANSACTION_getCustomerDirectedID = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        TRANSACTION_getKeelAuthToken = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        TRANSACTION_getRegistrationState = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        TRANSACTION_registerForRegStateChange = android::IBinder::FIRST_CALL_TRANSACTION + 3,
        TRANSACTION_getConnectivityState = android::IBinder::FIRST_CALL_TRANSACTION + 4,
        TRANSACTION_registerForConnStateChange = android::IBinder::FIRST_CALL_TRANSACTION + 5,
        TRANSACTION_getLocale = android::IBinder::FIRST_CALL_TRANSACTION + 6,
        TRANSACTION_registerForLocaleChange = android::IBinder::FIRST_CALL_TRANSACTION + 7,
        TRANSACTION_getPFM = android::IBinder::FIRST_CALL_TRANSACTION + 8,
        TRANSACTION_getMaxDownloadSpeed = android::IBinder::FIRST_CALL_TRANSACTION + 9,
        TRANSACTION_isOOBEInProgress = android::IBinder::FIRST_CALL_TRANSACTION + 10,
        TRANSACTION_registerForOOBEEvents = android::IBinder::FIRST_CALL_TRANSACTION + 11,
        TRANSACTION_registerCallbackInt1 = android::IBinder::FIRST_CALL_TRANSACTION + 12,
        TRANSACTION_getSavedStateInt1 = android::IBinder::FIRST_CALL_TRANSACTION + 13,
        TRANSACTION_getDeviceType = android::IBinder::FIRST_CALL_TRANSACTION + 14,
        TRANSACTION_getDeviceName = android::IBinder::FIRST_CALL_TRANSACTION + 15,
        TRANSACTION_getCountryOfResidence = android::IBinder::FIRST_CALL_TRANSACTION + 16,
        TRANSACTION_registerForDeviceNameChange = android::IBinder::FIRST_CALL_TRANSACTION + 17,
        TRANSACTION_getDeviceSerialNumber = android::IBinder::FIRST_CALL_TRANSACTION + 18,
    };

    // "com.talvane.quillet.interfaces.IBasicUtils", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IBasicUtils> asInterface(const android::sp<android::IBinder>& binder);

    IBasicUtils() = default;
    ~IBasicUtils() override = default;
    // BnInterface answers the binder's own descriptor query through this method, so a peer that
    // asks for the token gets its result.
    virtual const android::String16& getInterfaceDescriptor() const;

    // Text crosses this interface as UTF-16; callers that need UTF-8 convert the String16
    // themselves.
    virtual android::binder::Status getCustomerDirectedID(android::String16* id) = 0;

    // The response has its own ErrorCode beside the Status, so after an ok Status the caller still
    // checks getCode() before it uses the token.
    virtual android::binder::Status getKeelAuthToken(bool flag,
        KeelAuthTokenResponse* response) = 0;

    virtual android::binder::Status getRegistrationState(bool* registered) = 0;

    // With a remote service, notifications come back as incoming transactions, so the registering
    // process needs running binder threads to receive them.
    virtual android::binder::Status registerForRegStateChange(
        const android::sp<IBasicUtilsRegStateChangeCb>& callback) = 0;

    virtual android::binder::Status getConnectivityState(bool* connected) = 0;

    virtual android::binder::Status registerForConnStateChange(
        const android::sp<IBasicUtilsConnStateChangeCb>& callback) = 0;

    virtual android::binder::Status getLocale(android::String16* locale) = 0;

    virtual android::binder::Status registerForLocaleChange(
        const android::sp<IBasicUtilsLocaleChangeCb>& callback) = 0;

    virtual android::binder::Status getPFM(android::String16* value) = 0;

    virtual android::binder::Status getMaxDownloadSpeed(int32_t* speed) = 0;

    virtual android::binder::Status isOOBEInProgress(bool* inProgress) = 0;

    virtual android::binder::Status registerForOOBEEvents(
        const android::sp<IBasicUtilsOOBEEventCb>& callback) = 0;

    // onCallback delivers only the value and not the key, so a client that watches several keys
    // needs a separate callback object for each to tell them apart.
    virtual android::binder::Status registerCallbackInt1(const android::String16& key,
        const android::sp<IBasicUtilsInt1Cb>& callback) = 0;

    virtual android::binder::Status getSavedStateInt1(const android::String16& key,
        int32_t* value) = 0;

    virtual android::binder::Status getDeviceType(android::String16* type) = 0;

    virtual android::binder::Status getDeviceName(android::String16* name) = 0;

    virtual android::binder::Status getCountryOfResidence(android::String16* country) = 0;

    // Registering before calling getDeviceName leaves no gap in which a change goes unseen;
    // reading first does.
    virtual android::binder::Status registerForDeviceNameChange(
        const android::sp<IBasicUtilsDeviceNameChangeCb>& callback) = 0;

    virtual android::binder::Status getDeviceSerialNumber(android::String16* serial) = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
