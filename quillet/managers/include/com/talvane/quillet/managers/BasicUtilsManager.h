// Client manager of the device-utilities service: identity, locale, states, tokens and change
// callbacks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <com/talvane/quillet/interfaces/IBasicUtils.h>
#include <com/talvane/quillet/interfaces/KeelAuthTokenResponse.h>
#include <com/talvane/quillet/managers/ManagerBase.h>
#include <com/talvane/quillet/utils/QuilletDeathRecipient.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

class ResetGate;

// Process-wide singleton. Every operation takes the manager lock, replaces a missing or dead
// proxy, and holds the lock across the remote call. Failures come back as "" or false (and a
// log line); a failed call keeps the cached proxy. Output pointers are written only on
// success; a null output pointer is refused with "InvalidArgument" before the service is
// contacted. Change callbacks arrive on binder pool threads without the lock held; an empty
// function registers an adapter that drops the events.
class BasicUtilsManager : public ManagerBase {
public:
    static BasicUtilsManager& getManager();

    ~BasicUtilsManager() override;

    int initialize(int timeoutSeconds) override;

    android::sp<interfaces::IBasicUtils> getBasicUtilsService();
    void resetBasicUtilsService();
    bool isServicePtrValid(android::sp<interfaces::IBasicUtils> proxy);

    std::string getCustomerDirectedID();
    bool getKeelAuthToken(bool flag, interfaces::KeelAuthTokenResponse* response);
    bool getRegistrationState();
    bool registerForRegStateChange(std::function<void(bool)> callback);
    bool getConnectivityState();
    bool registerForConnStateChange(std::function<void(bool)> callback);
    std::string getLocale();
    bool registerForLocaleChange(std::function<void(std::string)> callback);
    std::string getPFM();
    std::string getDeviceType();
    std::string getDeviceName();
    std::string getCountryOfResidence();
    bool registerForDeviceNameChange(std::function<void(std::string)> callback);
    std::string getDeviceSerialNumber();
    bool getMaxDownloadSpeed(int* speed);
    bool getOOBEState(bool* inProgress);
    bool registerForOOBEEvents(std::function<void(bool)> callback);
    // The assistant's connectivity, kept by the service as the integer state
    // "com.talvane.speech.CONNECTIVITY_ACTION": any non-zero value means connected.
    bool registerForLumoConnectivity(std::function<void(bool)> callback);
    bool isLumoConnected(bool* connected);

    // With no proxy held, register first acquires one; deregister then has nothing to unlink
    // from and returns false.
    bool registerForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);
    bool deregisterForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);

private:
    BasicUtilsManager();

    // Requires mLock.
    void ensureServiceLocked();
    // Takes the lock, makes sure a usable proxy is held and runs call(proxy) with the lock
    // held. Returns false without calling when no proxy could be obtained, after logging
    // "getBasicUtilsServiceFailure" when logMissing is set.
    template <typename Call>
    bool withService(bool logMissing, Call&& call);
    // The text getters: "" on any failure.
    template <typename Get>
    std::string getText(const char* failureFormat, bool logMissing, Get&& get);

    android::sp<interfaces::IBasicUtils> mBasicUtils;
    std::mutex mLock;
    android::sp<utils::QuilletDeathRecipient> mDeathRecipient;
    // Closed first by the destructor, so a late death notice never reaches a dead manager.
    std::shared_ptr<ResetGate> mResetGate;
};

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
