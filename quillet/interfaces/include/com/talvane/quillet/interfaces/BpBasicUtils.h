// The proxy side of IBasicUtils: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IBasicUtils.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpBasicUtils : public android::BpInterface<IBasicUtils> {
public:
    explicit BpBasicUtils(const android::sp<android::IBinder>& remote);
    ~BpBasicUtils() override = default;

    android::binder::Status getCustomerDirectedID(android::String16* id) override;
    android::binder::Status getKeelAuthToken(bool flag, KeelAuthTokenResponse* response) override;
    android::binder::Status getRegistrationState(bool* registered) override;
    android::binder::Status registerForRegStateChange(
        const android::sp<IBasicUtilsRegStateChangeCb>& callback) override;
    android::binder::Status getConnectivityState(bool* connected) override;
    android::binder::Status registerForConnStateChange(
        const android::sp<IBasicUtilsConnStateChangeCb>& callback) override;
    android::binder::Status getLocale(android::String16* locale) override;
    android::binder::Status registerForLocaleChange(
        const android::sp<IBasicUtilsLocaleChangeCb>& callback) override;
    android::binder::Status getPFM(android::String16* value) override;
    android::binder::Status getMaxDownloadSpeed(int32_t* speed) override;
    android::binder::Status isOOBEInProgress(bool* inProgress) override;
    android::binder::Status registerForOOBEEvents(
        const android::sp<IBasicUtilsOOBEEventCb>& callback) override;
    android::binder::Status registerCallbackInt1(const android::String16& key,
        const android::sp<IBasicUtilsInt1Cb>& callback) override;
    android::binder::Status getSavedStateInt1(const android::String16& key,
        int32_t* value) override;
    android::binder::Status getDeviceType(android::String16* type) override;
    android::binder::Status getDeviceName(android::String16* name) override;
    android::binder::Status getCountryOfResidence(android::String16* country) override;
    android::binder::Status registerForDeviceNameChange(
        const android::sp<IBasicUtilsDeviceNameChangeCb>& callback) override;
    android::binder::Status getDeviceSerialNumber(android::String16* serial) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
