// The simulated device-utilities service.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <com/talvane/quillet/interfaces/BnBasicUtils.h>

#include "Scriptable.h"

namespace kiro {
namespace sim {

// Answers from settable values. Setting the locale, device name, registration, connectivity,
// setup state or an integer state calls the callbacks registered for that change.
class SimBasicUtils : public com::talvane::quillet::interfaces::BnBasicUtils, public Scriptable {
public:
    using String16 = android::String16;
    using Status = android::binder::Status;
    template <typename T>
    using sp = android::sp<T>;
    using KeelAuthTokenResponse = com::talvane::quillet::interfaces::KeelAuthTokenResponse;

    SimBasicUtils();

    Status getCustomerDirectedID(String16* id) override;
    Status getKeelAuthToken(bool flag, KeelAuthTokenResponse* response) override;
    Status getRegistrationState(bool* registered) override;
    Status registerForRegStateChange(
            const sp<com::talvane::quillet::interfaces::IBasicUtilsRegStateChangeCb>& callback)
            override;
    Status getConnectivityState(bool* connected) override;
    Status registerForConnStateChange(
            const sp<com::talvane::quillet::interfaces::IBasicUtilsConnStateChangeCb>& callback)
            override;
    Status getLocale(String16* locale) override;
    Status registerForLocaleChange(
            const sp<com::talvane::quillet::interfaces::IBasicUtilsLocaleChangeCb>& callback)
            override;
    Status getPFM(String16* value) override;
    Status getMaxDownloadSpeed(int32_t* speed) override;
    Status isOOBEInProgress(bool* inProgress) override;
    Status registerForOOBEEvents(
            const sp<com::talvane::quillet::interfaces::IBasicUtilsOOBEEventCb>& callback) override;
    Status registerCallbackInt1(
            const String16& key,
            const sp<com::talvane::quillet::interfaces::IBasicUtilsInt1Cb>& callback) override;
    Status getSavedStateInt1(const String16& key, int32_t* value) override;
    Status getDeviceType(String16* type) override;
    Status getDeviceName(String16* name) override;
    Status getCountryOfResidence(String16* country) override;
    Status registerForDeviceNameChange(
            const sp<com::talvane::quillet::interfaces::IBasicUtilsDeviceNameChangeCb>& callback)
            override;
    Status getDeviceSerialNumber(String16* serial) override;

    // "set <key> <value>": cdid, pfm, deviceType, deviceName, country, serial, locale,
    // registered, connected, oobe, maxSpeed, tokenCode, tokenText, tokenExpiry, int1:<key>.
    // The reply names how many callbacks the change was sent to.
    bool command(const std::vector<std::string>& args, std::string* reply) override;

private:
    Status text(const char* method, const std::string& value, String16* out);
    // A plain getter answers from one field; a registration adds to the list a change is
    // announced to. Both journal and take a scripted failure as text does.
    template <typename T>
    Status field(const char* method, const T& value, T* out);
    template <typename Callback>
    Status subscribe(const char* method, std::vector<sp<Callback>>* list,
                     const sp<Callback>& callback);

    std::mutex mLock;
    std::map<std::string, std::string> mTexts;
    bool mRegistered = true;
    bool mConnected = true;
    bool mOOBEInProgress = false;
    int32_t mMaxDownloadSpeed = 0;
    int32_t mTokenCode = 0;
    std::string mToken;
    int64_t mTokenExpiry = 0;
    std::map<std::string, int32_t> mInt1States;

    std::vector<sp<com::talvane::quillet::interfaces::IBasicUtilsRegStateChangeCb>> mRegCallbacks;
    std::vector<sp<com::talvane::quillet::interfaces::IBasicUtilsConnStateChangeCb>> mConnCallbacks;
    std::vector<sp<com::talvane::quillet::interfaces::IBasicUtilsLocaleChangeCb>> mLocaleCallbacks;
    std::vector<sp<com::talvane::quillet::interfaces::IBasicUtilsOOBEEventCb>> mOOBECallbacks;
    std::vector<sp<com::talvane::quillet::interfaces::IBasicUtilsDeviceNameChangeCb>>
            mDeviceNameCallbacks;
    std::multimap<std::string, sp<com::talvane::quillet::interfaces::IBasicUtilsInt1Cb>>
            mInt1Callbacks;
};

} // namespace sim
} // namespace kiro
