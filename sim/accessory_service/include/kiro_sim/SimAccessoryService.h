// A simulated mobile-accessory service: the far side of ITalvaneMobileAccessoryManager, with a
// configurable set of accessories, the one-way callbacks a real service sends, a journal of every
// call it received, and scripting for tests (failing calls, null records, refused clients,
// injected callbacks). Deterministic: tags and client ids count up from 1.
//
// It refuses what a real service refuses, so that a client's mistake fails a test here rather
// than on a device: a client id it never gave out or that was unregistered, an accessory it does
// not know, a segment without a started component update, a bulk request for a manifest the
// accessory does not offer, a completion of a transfer never requested, and blocks, messages,
// identifiers, metadata, checksums and options beyond what the stack carries. Refused calls
// answer their failure value (-1 for a tag, false, an empty list or STATUS_FAIL_INVALID_PARAM).
#pragma once

#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/BnTalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/BulkDataManifest.h>
#include <talvane/talvanekiro/DiscoveredAccessory.h>
#include <talvane/talvanekiro/FeaturePropertySet.h>
#include <talvane/talvanekiro/FirmwareInformation.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kiro {
namespace sim {

using talvane::talvanekiro::Accessory;
using talvane::talvanekiro::AccessoryFilter;
using talvane::talvanekiro::BulkDataManifest;
using talvane::talvanekiro::DiscoveredAccessory;
using talvane::talvanekiro::FeaturePropertySet;
using talvane::talvanekiro::FirmwareComponent;
using talvane::talvanekiro::FirmwareInformation;

struct SimAccessory {
    int32_t deviceId = 0;
    int32_t productId = 0;
    std::string address;
    std::string name;
    std::string serial;
    int64_t features = 0;
    int64_t attributes = 0;
    int32_t transactionLimit = 0;
    bool connected = false;
    FeaturePropertySet featureProperties;
    FirmwareInformation firmware;
    // What the accessory offers for bulk transfer; reported by getBulkDataManifest.
    std::vector<BulkDataManifest> manifests;

    Accessory record() const;
};

struct SimConfig {
    std::vector<SimAccessory> accessories;
    // What a discovery scan reports, in order.
    std::vector<DiscoveredAccessory> discoveries;
    // Keep the journal of received calls; a benchmark turns it off so that describing 4 KiB
    // blocks does not count as transport cost.
    bool journal = true;
    // Send the callbacks the calls cause (injected ones are sent either way).
    bool callbacks = true;
    // The id of the first registration, counting up from there. A service that comes back after
    // a loss need not start where the one before it did; a client that kept the old id is then
    // refused.
    int32_t firstClientId = 1;

    // Two accessories, one of them connected, and two scan results.
    static SimConfig defaults();
};

// Which callback interface an injected call goes to.
enum class CallbackInterface : int32_t {
    Client = 1,
    Discovery = 2,
    Dfu = 3,
    BulkDataClient = 4,
    BulkDataServer = 5,
};

// The service registers as "TalvaneMobileAccessoryService"; its control as this name.
constexpr const char* kServiceName = "TalvaneMobileAccessoryService";
constexpr const char* kControlServiceName = "kiro.sim.AccessoryServiceControl";

class SimAccessoryService : public talvane::talvanekiro::BnTalvaneMobileAccessoryManager {
public:
    explicit SimAccessoryService(SimConfig config);

    // Scripting. Thread-safe; the control service exposes the same to other processes.
    // Every later call with this code (0: every code) fails with the exception.
    void failCall(uint32_t code, int32_t exceptionCode, const std::string& message);
    void clearFailures();
    // getAccessory (30) and getAccessoryFeatureProperties (28) answer with a null record.
    void returnNullRecord(uint32_t code);
    // The next registerClient answers this id; a negative id refuses the client.
    void setNextClientId(int32_t id);
    // One line per received call, "name(arg, arg, ...)", oldest first.
    std::vector<std::string> journal() const;
    void clearJournal();
    // Sends a prepared callback parcel (token and fields) one-way to that interface's object of
    // every registered client; the number of clients reached.
    int inject(CallbackInterface iface, uint32_t code, const uint8_t* data, size_t size);
    // Returns once every callback queued so far has been handed to the transport.
    void waitIdle();

    // Text forms used in the journal.
    static std::string describe(const std::vector<uint8_t>& bytes);

    android::status_t onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                 uint32_t flags = 0) override;

    android::binder::Status registerClient(const android::sp<talvane::talvanekiro::IKiroCallback>& callback,
                                           int32_t* _aidl_return) override;
    android::binder::Status unregisterClient(int32_t clientId, bool* _aidl_return) override;
    android::binder::Status getConnectedAccessories(int32_t clientId,
                                                    std::vector<Accessory>* _aidl_return) override;
    android::binder::Status getAvailableAccessories(int32_t clientId,
                                                    std::vector<Accessory>* _aidl_return) override;
    android::binder::Status connect(int32_t clientId, const Accessory& accessory, int32_t connectValue,
                                    int32_t* _aidl_return) override;
    android::binder::Status disconnect(int32_t clientId, const Accessory& accessory,
                                       int32_t* _aidl_return) override;
    android::binder::Status writeData(int32_t clientId, const Accessory& accessory, int32_t blockValue,
                                      int32_t extraValue, const std::vector<uint8_t>& data, bool firstFlag,
                                      bool secondFlag, int32_t* _aidl_return) override;
    android::binder::Status sendMessage(int32_t clientId, const Accessory& accessory, int32_t messageType,
                                        const std::vector<uint8_t>& payload, bool messageFlag,
                                        int32_t* _aidl_return) override;
    android::binder::Status subscribeMessage(int32_t clientId, int32_t messageType, bool* _aidl_return) override;
    android::binder::Status unsubscribeMessage(int32_t clientId, int32_t messageType, bool* _aidl_return) override;
    android::binder::Status isConnected(int32_t deviceId, bool* _aidl_return) override;
    android::binder::Status registerDiscoveryCallback(
            int32_t clientId, const android::sp<talvane::talvanekiro::IAccessoryDiscoveryCallback>& callback,
            bool* _aidl_return) override;
    android::binder::Status unregisterDiscoveryCallback(int32_t clientId, bool* _aidl_return) override;
    android::binder::Status startDiscovery(int32_t clientId, int32_t* _aidl_return) override;
    android::binder::Status startDiscoveryWithFilter(int32_t clientId, const AccessoryFilter& filter,
                                                     int32_t* _aidl_return) override;
    android::binder::Status stopDiscovery(int32_t clientId, int32_t* _aidl_return) override;
    android::binder::Status registerDfuCallback(
            int32_t clientId, const android::sp<talvane::talvanekiro::IKiroDfuCallback>& callback,
            bool* _aidl_return) override;
    android::binder::Status unregisterDfuCallback(int32_t clientId, bool* _aidl_return) override;
    android::binder::Status GetFirmwareInformation(int32_t clientId, const Accessory& accessory,
                                                   int32_t* _aidl_return) override;
    android::binder::Status StartComponentUpdate(int32_t clientId, const Accessory& accessory,
                                                 const FirmwareComponent& component, int32_t updateValue,
                                                 const android::String16& signature,
                                                 int32_t* _aidl_return) override;
    android::binder::Status UpdateComponent(int32_t clientId, const Accessory& accessory,
                                            const std::vector<uint8_t>& data, int32_t* _aidl_return) override;
    android::binder::Status CommitFirmware(int32_t clientId, const Accessory& accessory,
                                           const FirmwareInformation& info, bool commitFlag,
                                           int32_t* _aidl_return) override;
    android::binder::Status isAccessoryConnected(const android::String16& address, bool* _aidl_return) override;
    android::binder::Status getAccessoryName(int32_t deviceId, android::String16* _aidl_return) override;
    android::binder::Status getAccessorySerialNumber(int32_t deviceId, android::String16* _aidl_return) override;
    android::binder::Status getAccessoryFeatures(int32_t deviceId, int64_t* _aidl_return) override;
    android::binder::Status getAccessoryAttributes(int32_t deviceId, int64_t* _aidl_return) override;
    android::binder::Status getAccessoryFeatureProperties(int32_t deviceId,
                                                          FeaturePropertySet* _aidl_return) override;
    android::binder::Status getTransactionLimit(int32_t deviceId, int32_t* _aidl_return) override;
    android::binder::Status getAccessory(const android::String16& address, Accessory* _aidl_return) override;
    android::binder::Status registerBulkDataClientCallback(
            int32_t clientId, const android::sp<talvane::talvanekiro::IKiroBulkDataClientCallback>& callback,
            bool* _aidl_return) override;
    android::binder::Status unregisterBulkDataClientCallback(int32_t clientId, bool* _aidl_return) override;
    android::binder::Status registerBulkDataServerCallback(
            int32_t clientId, const android::sp<talvane::talvanekiro::IKiroBulkDataServerCallback>& callback,
            bool* _aidl_return) override;
    android::binder::Status unregisterBulkDataServerCallback(int32_t clientId, bool* _aidl_return) override;
    android::binder::Status getBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                int32_t manifestValue, const std::vector<uint8_t>& manifestOptions,
                                                int32_t* _aidl_return) override;
    android::binder::Status requestBulkData(int32_t clientId, const Accessory& accessory,
                                            const BulkDataManifest& manifest, int32_t requestValue,
                                            bool requestFlag, int32_t* _aidl_return) override;
    android::binder::Status notifyBulkDataCompleted(int32_t clientId, const Accessory& accessory,
                                                    const BulkDataManifest& manifest,
                                                    const std::vector<uint8_t>& checksum,
                                                    int32_t* _aidl_return) override;
    android::binder::Status addBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                int32_t* _aidl_return) override;
    android::binder::Status removeBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                   int32_t* _aidl_return) override;
    android::binder::Status startBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                  const BulkDataManifest& manifest, int32_t transferValue,
                                                  int32_t blockSize, const std::vector<uint8_t>& metadata,
                                                  int32_t* _aidl_return) override;
    android::binder::Status sendBulkDataBlock(int32_t clientId, const Accessory& accessory,
                                              const std::vector<uint8_t>& chunk, int32_t* _aidl_return) override;
    android::binder::Status stopBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                 int32_t* _aidl_return) override;
    android::binder::Status notifyBulkDataAvailable(int32_t clientId, const Accessory& accessory,
                                                    const BulkDataManifest& manifest,
                                                    int32_t* _aidl_return) override;
    android::binder::Status sendBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                 int32_t manifestValue,
                                                 const std::vector<BulkDataManifest>& manifests,
                                                 int32_t* _aidl_return) override;

protected:
    ~SimAccessoryService() override;

private:
    class ClientDeath;
    struct Client {
        android::sp<talvane::talvanekiro::IKiroCallback> kiro;
        android::sp<talvane::talvanekiro::IAccessoryDiscoveryCallback> discovery;
        android::sp<talvane::talvanekiro::IKiroDfuCallback> dfu;
        android::sp<talvane::talvanekiro::IKiroBulkDataClientCallback> bulkClient;
        android::sp<talvane::talvanekiro::IKiroBulkDataServerCallback> bulkServer;
        std::set<int32_t> subscriptions;
        android::sp<android::IBinder::DeathRecipient> death;
    };
    struct Transfer {
        BulkDataManifest manifest;
        int32_t blockSize = 0;
        int32_t blocks = 0;
        uint32_t checksum = 2166136261u;
    };
    // A bulk transfer a client asked an accessory for, until the client reports it complete.
    struct Request {
        int32_t clientId;
        int32_t deviceId;
        BulkDataManifest manifest;
    };
    struct Failure {
        int32_t exceptionCode;
        std::string message;
    };

    // Records the call and returns the scripted failure for its code, or ok. The description is
    // built only when the journal is kept.
    template <typename Describe>
    android::binder::Status enter(uint32_t code, Describe&& describeCall);
    // Callbacks go out from one worker thread, after the call that caused them has answered,
    // as a real service's would; one-way calls to one client keep their order.
    template <typename Callback>
    void post(Callback&& callback);
    // A data-sent callback goes out from the thread of the call right after its reply when
    // nothing waits before it: a real service answers the write with the stack's tag and
    // reports the block sent later from the stack's thread, so the client has its tag before
    // the report, and taking a detour through the worker would cost a thread wake-up on every
    // block. Until it is out, later callbacks wait behind it.
    template <typename Callback>
    void postAfterReply(Callback&& callback);
    void enqueue(std::function<void()> callback);
    void run();

    SimAccessory* findLocked(int32_t deviceId);
    // The record of a configured accessory, built once: the service names accessories in every
    // callback, and converting the address each time would be most of a call's cost.
    const Accessory& recordOf(const SimAccessory& accessory) const;
    Client* clientLocked(int32_t clientId);
    int32_t nextTagLocked();
    // Drops what a client that is gone had under way.
    void forgetLocked(int32_t clientId);
    // Connects or disconnects an accessory for a registered client and tells every client.
    int32_t setConnectedLocked(int32_t clientId, const Accessory& accessory, bool connected);
    // The callback objects of every registered client, for broadcasting outside the lock.
    std::vector<android::sp<talvane::talvanekiro::IKiroCallback>> kiroCallbacksLocked() const;

    mutable std::mutex mLock;
    SimConfig mConfig;
    std::vector<Accessory> mRecords;
    std::map<int32_t, Client> mClients;
    std::map<int32_t, Transfer> mTransfers;
    // (client, accessory) pairs with a component update started and not yet committed.
    std::set<std::pair<int32_t, int32_t>> mUpdates;
    std::vector<Request> mRequests;
    std::vector<BulkDataManifest> mServerManifests;
    std::map<uint32_t, Failure> mFailures;
    std::set<uint32_t> mNullRecords;
    // Whether anything is scripted at all, read without the lock: an unscripted call (the usual
    // one) then takes the lock only for its own work.
    std::atomic<bool> mFailuresScripted{false};
    std::atomic<bool> mNullRecordsScripted{false};
    std::vector<std::string> mJournal;
    int32_t mNextClientId = 1;
    int32_t mScriptedClientId = 0;
    bool mHaveScriptedClientId = false;
    int32_t mNextTag = 1;

    std::mutex mQueueLock;
    std::condition_variable mQueueChanged;
    std::deque<std::function<void()>> mQueue;
    bool mBusy = false;
    // Data-sent callbacks waiting for their call's reply; the worker waits for them.
    int mHeld = 0;
    int mIdleWaiters = 0;
    bool mStopping = false;
    std::thread mWorker;
};

// Registers `service` and its control under the names above in this process's service
// manager. OK, or the status of the failing addService.
android::status_t publish(const android::sp<SimAccessoryService>& service);

// The body of a simulated-service process: builds the service from `config`, publishes it,
// starts the binder pool and serves until killed. Returns non-zero only when publishing fails.
int runSimAccessoryService(SimConfig config);

}  // namespace sim
}  // namespace kiro
