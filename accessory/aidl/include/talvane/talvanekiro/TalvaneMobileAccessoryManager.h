#pragma once

#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/AccessoryFilter.h>
#include <talvane/talvanekiro/BulkDataManifest.h>
#include <talvane/talvanekiro/FirmwareComponent.h>
#include <talvane/talvanekiro/FirmwareInformation.h>
#include <talvane/talvanekiro/ITalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

#include <binder/IBinder.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <cstdint>
#include <vector>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

class KiroClientCallbackProxy;
class KiroDiscoveryCallbackProxy;
class KiroDfuCallbackProxy;
class KiroBulkDataClientCallbackProxy;
class KiroBulkDataServerCallbackProxy;

// Native client of the mobile-accessory service. All connection state is process-wide: every
// instance shares one cached service proxy, one client id and one forwarding object per callback
// interface, so a process has at most one registration. The service is looked up lazily on the
// first call and dropped when it dies; nothing re-registers by itself.
//
// Every call reduces a binder failure to its fallback value (false, empty, -1 or
// STATUS_FAIL_UNSPECIFIED) after one error line under "KIRO_NativeManager"; without a service it
// returns the fallback silently. Calls may come from any thread. Callbacks arrive on binder pool
// threads, which the host process must have started.
class TalvaneMobileAccessoryManager : public android::IBinder::DeathRecipient {
public:
    // Argument of the connection-changed callback.
    static const int SERVICE_DISCONNECTED = 0;
    static const int SERVICE_CONNECTED = 1;
    // Accessory states.
    static const int DEVICE_STATE_REMOVED = 0;
    static const int DEVICE_STATE_AVAILABLE = 1;
    static const int DEVICE_STATE_DISCONNECTED = 2;
    static const int DEVICE_STATE_CONNECTED = 3;
    // Transports.
    static const int BLUETOOTH_LE = 0;
    static const int BLUETOOTH_CLASSIC = 1;
    // Product categories.
    static const int PRODUCT_NONE = 0;
    static const int PRODUCT_HEADPHONE = 1;
    static const int PRODUCT_SPEAKER = 2;
    static const int PRODUCT_AUTOMOTIVE = 3;
    static const int PRODUCT_HEALTH = 4;
    static const int PRODUCT_SMARTHOME = 5;
    static const int PRODUCT_GENERIC = 255;
    static const int PRODUCT_GADGET = PRODUCT_GENERIC;
    // Streams.
    static const int STREAM_CONTROL = 0;
    static const int STREAM_VOICE = 1;
    static const int STREAM_FIRMWARE = 2;
    static const int STREAM_DIAGNOTSTICS = 3;
    static const int STREAM_FITNESS = 4;
    static const int STREAM_BULK_TRANSFER = 5;
    static const int STREAM_LUMO = 6;
    // Message priorities.
    static const int MSG_PRIORITY_LOW = 0;
    static const int MSG_PRIORITY_MED = 1;
    static const int MSG_PRIORITY_HIGH = 2;
    static const int MSG_PRIORITY_DEFAULT = MSG_PRIORITY_MED;
    // Results of the int-returning calls.
    static const int STATUS_SUCCESS = 0;
    static const int STATUS_FAIL_UNSPECIFIED = 1;
    static const int STATUS_FAIL_UNSUPPORTED = 2;
    static const int STATUS_FAIL_BUSY = 3;
    static const int STATUS_FAIL_NO_RESOURCES = 4;
    static const int STATUS_FAIL_INVALID_PARAM = 5;
    static const int STATUS_FAIL_UNABLE_TO_CONNECT = 6;
    // Bulk transfer states.
    static const int BULK_TRANSFER_STATUS_SUCCESS = 0;
    static const int BULK_TRANSFER_STATUS_STARTED = 1;
    static const int BULK_TRANSFER_STATUS_STOPPED = 2;
    static const int BULK_TRANSFER_STATUS_DISCONNECTED = 3;
    static const int BULK_TRANSFER_STATUS_FAILED_UNSUPPORTED = 4;
    static const int BULK_TRANSFER_STATUS_FAILED_NOT_FOUND = 5;
    static const int BULK_TRANSFER_STATUS_FAILED_INVALID = 6;
    static const int BULK_TRANSFER_STATUS_FAILED_BUSY = 7;
    static const int BULK_TRANSFER_STATUS_FAILED_UNKNOWN = 8;
    // Device modes, a byte of an advertisement.
    static const int DEVICE_MODE_OOBE = 0;
    static const int DEVICE_MODE_BLUETOOTH_DISCOVERABLE = 1;
    static const int DEVICE_MODE_RECONNECITON = 2;
    // Byte positions in advertisement data.
    static const int ADV_OFFSET_PRODUCT_CATEGORY = 2;
    static const int ADV_OFFSET_DEVICE_MODE = 5;
    static const int ADV_OFFSET_PRODUCT_DATA = 10;

    // Resets the client id to -1 and replaces the five forwarding objects with new ones; does not
    // contact the service.
    TalvaneMobileAccessoryManager();
    ~TalvaneMobileAccessoryManager() override;

    // The cached service proxy, looked up (waiting up to the service manager's limit) and linked
    // for death notice when none is cached. Null when the service cannot be had.
    static android::sp<ITalvaneMobileAccessoryManager> getService();
    // True when a service proxy can be had; logs on every call.
    bool isServiceAvailable();

    // Registers the process with the service. The table is kept (not copied) before the service
    // is contacted; when no service answers or it refuses the client, the table's connection entry
    // is called with SERVICE_DISCONNECTED and the result is false. Null is refused.
    bool registerClient(zelAK_clientCallbacksAidl_t* callbacks);
    // True when the service answered; the client id stays as it was.
    bool unregisterClient();
    std::vector<Accessory> getConnectedAccessories();
    std::vector<Accessory> getAvailableAccessories();
    int connect(Accessory accessory, int connectValue);
    int connect(Accessory accessory);
    int disconnect(Accessory accessory);
    // Returns the tag the service reports again with the data-sent callback, or -1. Empty data is
    // refused with -1 without a call.
    int writeData(Accessory accessory, int blockValue, int extraValue, std::vector<uint8_t> data, bool firstFlag,
                  bool secondFlag);
    // Returns the tag of the message-sent callback, or -1; an empty payload is refused with -1.
    int sendMessage(Accessory accessory, int messageType, std::vector<uint8_t> payload);
    bool subscribeMessage(int messageType);
    bool unsubscribeMessage(int messageType);

    // The feature registrations need the service first; without one they return false and keep
    // no table. A null table is refused. The table pointer is kept and used from then on.
    bool registerDiscoveryCallback(zelAK_discoveryCallbacksAidl_t* callbacks);
    bool unregisterDiscoveryCallback();
    int startDiscovery();
    int startDiscovery(AccessoryFilter filter);
    int stopDiscovery();
    // A default-constructed Accessory when none came back.
    Accessory getAccessory(android::String16 address);

    bool registerDfuCallback(zelAK_dfuCallbacksAidl_t* callbacks);
    bool unregisterDfuCallback();
    // The information itself arrives through the table's information entry.
    int GetFirmwareInformation(Accessory accessory);
    int StartComponentUpdateWithSignature(Accessory accessory, FirmwareComponent component, int updateValue,
                                          android::String16 signature);
    // Returns the tag of the component-update-sent callback; empty data is refused with
    // STATUS_FAIL_INVALID_PARAM without a call.
    int UpdateComponentSegment(Accessory accessory, std::vector<uint8_t> data);
    // The same call, telling a failure apart from a tag: the failure statuses above are also
    // valid tags. True with the service's reply in *tag; false, with *tag untouched, for empty
    // data, no service or a failed call (logged as above).
    bool UpdateComponentSegment(Accessory accessory, std::vector<uint8_t> data, int* tag);
    int CommitFirmware(Accessory accessory, FirmwareInformation info, bool commitFlag);
    bool isAccessoryConnected(android::String16 address);

    bool registerBulkDataClientCallback(zelAK_bulkDataClientCallbacksAidl_t* callbacks);
    bool unregisterBulkDataClientCallback();
    bool registerBulkDataServerCallback(zelAK_bulkDataServerCallbacksAidl_t* callbacks);
    bool unregisterBulkDataServerCallback();
    int getBulkDataManifest(Accessory accessory, int manifestValue, std::vector<uint8_t> manifestOptions);
    int requestBulkDataTransfer(Accessory accessory, BulkDataManifest manifest);
    int requestBulkDataTransfer(Accessory accessory, BulkDataManifest manifest, int requestValue,
                                bool requestFlag);
    int notifyBulkDataTransferCompleted(Accessory accessory, BulkDataManifest manifest,
                                        std::vector<uint8_t> checksum);
    int addBulkDataManifest(BulkDataManifest manifest);
    int removeBulkDataManifest(BulkDataManifest manifest);
    int startBulkDataTransfer(Accessory accessory, BulkDataManifest manifest, int transferValue, int blockSize,
                              std::vector<uint8_t> metadata);
    int sendBulkDataBlock(Accessory accessory, std::vector<uint8_t> chunk);
    int stopBulkDataTransfer(Accessory accessory);
    int notifyBulkDataAvailable(Accessory accessory, BulkDataManifest manifest);
    int sendBulkDataManifest(Accessory accessory, int manifestValue, std::vector<BulkDataManifest> manifests);

    // Advertisement helpers; they need no service.
    // The device-mode byte (one of DEVICE_MODE_*), or STATUS_FAIL_INVALID_PARAM when the
    // advertisement is too short to hold it.
    static int getDeviceMode(std::vector<uint8_t> advertisement);
    // The product category (one of PRODUCT_*, or an unknown value passed on unchanged), or
    // PRODUCT_NONE when the advertisement is too short.
    static int getProductCategory(std::vector<uint8_t> advertisement);
    // Product data is not carried by this advertisement form: always empty.
    static std::vector<uint8_t> getProductSpecificData(std::vector<uint8_t> advertisement);

    // Never linked to a binder; only logs.
    void binderDied(const android::wp<android::IBinder>& who) override;

    // Linked to the service binder; on its death tells the client table, drops the cached
    // service and the client id, and drops itself.
    class BinderDeathNotifier : public android::IBinder::DeathRecipient {
    public:
        void binderDied(const android::wp<android::IBinder>& who) override;
    };

    // Process-wide state. Internal code reads and writes it under one private lock so that a death
    // notice on a pool thread never races a caller; code outside this class should only read it.
    static android::sp<ITalvaneMobileAccessoryManager> mService;
    static android::sp<BinderDeathNotifier> mBinderDeathNotifier;
    static android::sp<KiroClientCallbackProxy> mKiroCallbackProxy;
    static android::sp<KiroDiscoveryCallbackProxy> mDiscoveryCallbackProxy;
    static android::sp<KiroDfuCallbackProxy> mDfuCallbackProxy;
    static android::sp<KiroBulkDataClientCallbackProxy> mBulkDataClientCallbackProxy;
    static android::sp<KiroBulkDataServerCallbackProxy> mBulkDataServerCallbackProxy;
    static int32_t mClientId;

private:
    // The client table last given to registerClient.
    zelAK_clientCallbacksAidl_t* mCallback;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
