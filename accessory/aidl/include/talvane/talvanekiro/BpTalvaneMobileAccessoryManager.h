/*
 * Declares the calling side of the accessory service: a method packs its arguments into a parcel,
 * sends it to the remote binder given at construction and unpacks the reply. An outcome has two
 * parts, the returned Status for the call itself and _aidl_return for the service's answer, and
 * the second means something only when the first is ok. Because there is an answer to read, the
 * calling thread waits for the service. Later events travel the other way, through the callback
 * interfaces handed over by the register calls. Most methods take a clientId, while the plain
 * accessory queries take a deviceId or an address instead.
 */
#pragma once

#include <talvane/talvanekiro/ITalvaneMobileAccessoryManager.h>

#include <binder/IInterface.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Proxy to the service. A call stops at the first failing write and returns it as its status;
// a transport failure becomes the status as well, and a status that is not ok from the service
// is returned unchanged with the result left as it was.
class BpTalvaneMobileAccessoryManager : public android::BpInterface<ITalvaneMobileAccessoryManager> {
public:
    // Explicit, so a bare binder is not turned into a proxy by an implicit conversion. The
    // BpInterface base holds the reference to the remote object that the calls go through.
    explicit BpTalvaneMobileAccessoryManager(const android::sp<android::IBinder>& impl);
    ~BpTalvaneMobileAccessoryManager() override;

    // Unlike the other register calls, this one takes no clientId and answers with an int32
    // instead of a bool. The callback crosses as a binder object, which the service calls back
    // into.
    android::binder::Status registerClient(const android::sp<IKiroCallback>& callback,
                                           int32_t* _aidl_return) override;
    android::binder::Status unregisterClient(int32_t clientId, bool* _aidl_return) override;
    // An empty list and a failed call can look the same in the vector, so the status has to be
    // checked to tell them apart.
    android::binder::Status getConnectedAccessories(int32_t clientId,
                                                    std::vector<Accessory>* _aidl_return) override;
    android::binder::Status getAvailableAccessories(int32_t clientId,
                                                    std::vector<Accessory>* _aidl_return) override;
    // The service goes by the record's deviceId alone: Accessory(7, 0, "a") addresses device 7
    // whatever the other two fields hold.
    android::binder::Status connect(int32_t clientId, const Accessory& accessory, int32_t connectValue,
                                    int32_t* _aidl_return) override;
    android::binder::Status disconnect(int32_t clientId, const Accessory& accessory,
                                       int32_t* _aidl_return) override;
    // The whole block travels inside one transaction, and binder's buffer of about 1 MB per
    // process is shared by the transactions in progress, so large data has to be split by the
    // caller. The two flags are neighbouring bools, and swapping them still compiles.
    android::binder::Status writeData(int32_t clientId, const Accessory& accessory, int32_t blockValue,
                                      int32_t extraValue, const std::vector<uint8_t>& data, bool firstFlag,
                                      bool secondFlag, int32_t* _aidl_return) override;
    android::binder::Status sendMessage(int32_t clientId, const Accessory& accessory, int32_t messageType,
                                        const std::vector<uint8_t>& payload, bool messageFlag,
                                        int32_t* _aidl_return) override;
    // No accessory is passed, so a subscription is made per client and message type and cannot be
    // limited to one device.
    android::binder::Status subscribeMessage(int32_t clientId, int32_t messageType, bool* _aidl_return) override;
    android::binder::Status unsubscribeMessage(int32_t clientId, int32_t messageType, bool* _aidl_return) override;
    // Takes a deviceId where the calls above take a clientId. Both are int32_t, so the compiler
    // does not notice one passed for the other.
    android::binder::Status isConnected(int32_t deviceId, bool* _aidl_return) override;
    android::binder::Status registerDiscoveryCallback(int32_t clientId,
                                                      const android::sp<IAccessoryDiscoveryCallback>& callback,
                                                      bool* _aidl_return) override;
    // Names only the client, so it cannot single out one of several callbacks.
    android::binder::Status unregisterDiscoveryCallback(int32_t clientId, bool* _aidl_return) override;
    android::binder::Status startDiscovery(int32_t clientId, int32_t* _aidl_return) override;
    // Has its own name because AIDL does not allow overloaded methods. A filter with app id 5 and
    // no categories is written as 1 (one set), 1 (tag), 1 (count), 5, and an empty filter as a
    // single 0.
    android::binder::Status startDiscoveryWithFilter(int32_t clientId, const AccessoryFilter& filter,
                                                     int32_t* _aidl_return) override;
    android::binder::Status stopDiscovery(int32_t clientId, int32_t* _aidl_return) override;
    android::binder::Status registerDfuCallback(int32_t clientId, const android::sp<IKiroDfuCallback>& callback,
                                                bool* _aidl_return) override;
    android::binder::Status unregisterDfuCallback(int32_t clientId, bool* _aidl_return) override;
    // The int32 is not the firmware information itself;
    // IKiroDfuCallback::onFirmwareInformationReceived is the event that carries such a record.
    android::binder::Status GetFirmwareInformation(int32_t clientId, const Accessory& accessory,
                                                   int32_t* _aidl_return) override;
    android::binder::Status StartComponentUpdate(int32_t clientId, const Accessory& accessory,
                                                 const FirmwareComponent& component, int32_t updateValue,
                                                 const android::String16& signature,
                                                 int32_t* _aidl_return) override;
    // Carries neither a component nor an offset, so the service can place a chunk only by the
    // preceding StartComponentUpdate and by the order of the calls. Chunks must therefore not be
    // reordered or sent from competing threads.
    android::binder::Status UpdateComponent(int32_t clientId, const Accessory& accessory,
                                            const std::vector<uint8_t>& data, int32_t* _aidl_return) override;
    android::binder::Status CommitFirmware(int32_t clientId, const Accessory& accessory,
                                           const FirmwareInformation& info, bool commitFlag,
                                           int32_t* _aidl_return) override;
    // Looks the accessory up by address, where isConnected uses the deviceId.
    android::binder::Status isAccessoryConnected(const android::String16& address, bool* _aidl_return) override;
    android::binder::Status getAccessoryName(int32_t deviceId, android::String16* _aidl_return) override;
    android::binder::Status getAccessorySerialNumber(int32_t deviceId, android::String16* _aidl_return) override;
    // The answer is 64 bits wide, but Accessory::getFeatures returns the low 32: an answer of
    // 0x100000002 shows up there as 2.
    android::binder::Status getAccessoryFeatures(int32_t deviceId, int64_t* _aidl_return) override;
    android::binder::Status getAccessoryAttributes(int32_t deviceId, int64_t* _aidl_return) override;
    android::binder::Status getAccessoryFeatureProperties(int32_t deviceId,
                                                          FeaturePropertySet* _aidl_return) override;
    android::binder::Status getTransactionLimit(int32_t deviceId, int32_t* _aidl_return) override;
    // The record is filled field by field from the reply, and a short reply leaves the remaining
    // fields of the caller's object as they were.
    android::binder::Status getAccessory(const android::String16& address, Accessory* _aidl_return) override;
    // Client and server callbacks are registered separately: this one reports data received from
    // an accessory, the server one data sent to it. A process that does both needs both
    // registrations.
    android::binder::Status registerBulkDataClientCallback(
            int32_t clientId, const android::sp<IKiroBulkDataClientCallback>& callback,
            bool* _aidl_return) override;
    android::binder::Status unregisterBulkDataClientCallback(int32_t clientId, bool* _aidl_return) override;
    android::binder::Status registerBulkDataServerCallback(
            int32_t clientId, const android::sp<IKiroBulkDataServerCallback>& callback,
            bool* _aidl_return) override;
    android::binder::Status unregisterBulkDataServerCallback(int32_t clientId, bool* _aidl_return) override;
    // Returns an int32 and no manifest; lists of manifests are delivered by
    // IKiroBulkDataClientCallback::onManifestReceived.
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
    // Takes no accessory, so the entry is added for the client as a whole and not for one device.
    android::binder::Status addBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                int32_t* _aidl_return) override;
    android::binder::Status removeBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                   int32_t* _aidl_return) override;
    // The only one of the three transfer calls that names the manifest and the block size, so it
    // has to come before sendBulkDataBlock.
    android::binder::Status startBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                  const BulkDataManifest& manifest, int32_t transferValue,
                                                  int32_t blockSize, const std::vector<uint8_t>& metadata,
                                                  int32_t* _aidl_return) override;
    // Carries no manifest and no block number. Blocks have to be sent in order, and two transfers
    // by one client to the same accessory could not be told apart.
    android::binder::Status sendBulkDataBlock(int32_t clientId, const Accessory& accessory,
                                              const std::vector<uint8_t>& chunk, int32_t* _aidl_return) override;
    android::binder::Status stopBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                 int32_t* _aidl_return) override;
    android::binder::Status notifyBulkDataAvailable(int32_t clientId, const Accessory& accessory,
                                                    const BulkDataManifest& manifest,
                                                    int32_t* _aidl_return) override;
    // The full list goes into one parcel, so the combined size of the manifests counts against the
    // transaction limit.
    android::binder::Status sendBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                 int32_t manifestValue,
                                                 const std::vector<BulkDataManifest>& manifests,
                                                 int32_t* _aidl_return) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
