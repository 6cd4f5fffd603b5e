/*
 * Declares the binder contract between client processes and the mobile-accessory service. A client
 * starts with registerClient, handing in its IKiroCallback, and passes the resulting clientId to
 * the later calls it makes as that client. With that id it can also register separate callbacks
 * for discovery, firmware updates and the two sides of bulk data. Those callbacks carry what a
 * plain int32 or bool result cannot hold, such as firmware details or received manifests. Lookups
 * about a single accessory, such as its name or features, take a deviceId or an address and no
 * clientId.
 */
#pragma once

#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/AccessoryFilter.h>
#include <talvane/talvanekiro/BulkDataManifest.h>
#include <talvane/talvanekiro/FeaturePropertySet.h>
#include <talvane/talvanekiro/FirmwareComponent.h>
#include <talvane/talvanekiro/FirmwareInformation.h>
#include <talvane/talvanekiro/IAccessoryDiscoveryCallback.h>
#include <talvane/talvanekiro/IKiroBulkDataClientCallback.h>
#include <talvane/talvanekiro/IKiroBulkDataServerCallback.h>
#include <talvane/talvanekiro/IKiroCallback.h>
#include <talvane/talvanekiro/IKiroDfuCallback.h>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <cstdint>
#include <vector>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// The mobile-accessory system service, registered as "TalvaneMobileAccessoryService". Every call
// is two-way; results come back through the last pointer argument, which is written only when
// the returned status is ok. clientId is what registerClient returned; deviceId names an
// accessory, and so does the deviceId of an Accessory argument. The int32 results are STATUS_*
// values of TalvaneMobileAccessoryManager unless the call returns a tag naming one send.
class ITalvaneMobileAccessoryManager : public android::IInterface {
public:
    // The macro declares the interface descriptor and asInterface, which turns an IBinder into
    // this type: the object itself when it lives in the same process, otherwise a proxy that sends
    // transactions. The descriptor is part of the contract, since both sides have to use the same
    // string.
    DECLARE_META_INTERFACE(TalvaneMobileAccessoryManager)

    enum Call : uint32_t {
        // Each code selects the method and, with it, the argument layout the receiver reads from
        // the parcel. The offsets run without a gap from 0 to 43 and FIRST_CALL_TRANSACTION is 1,
        // so the codes run from 1 to 44. Inserting or reordering an entry would shift the later
        // ones, and a peer built with the old values would then run the wrong method.
        REGISTERCLIENT = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        UNREGISTERCLIENT = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        GETCONNECTEDACCESSORIES = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        GETAVAILABLEACCESSORIES = android::IBinder::FIRST_CALL_TRANSACTION + 3,
        CONNECT = android::IBinder::FIRST_CALL_TRANSACTION + 4,
        DISCONNECT = android::IBinder::FIRST_CALL_TRANSACTION + 5,
        WRITEDATA = android::IBinder::FIRST_CALL_TRANSACTION + 6,
        SENDMESSAGE = android::IBinder::FIRST_CALL_TRANSACTION + 7,
        SUBSCRIBEMESSAGE = android::IBinder::FIRST_CALL_TRANSACTION + 8,
        UNSUBSCRIBEMESSAGE = android::IBinder::FIRST_CALL_TRANSACTION + 9,
        ISCONNECTED = android::IBinder::FIRST_CALL_TRANSACTION + 10,
        REGISTERDISCOVERYCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 11,
        UNREGISTERDISCOVERYCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 12,
        STARTDISCOVERY = android::IBinder::FIRST_CALL_TRANSACTION + 13,
        // The filtered start has a code of its own because its parcel carries an AccessoryFilter
        // that plain STARTDISCOVERY does not.
        STARTDISCOVERYWITHFILTER = android::IBinder::FIRST_CALL_TRANSACTION + 14,
        STOPDISCOVERY = android::IBinder::FIRST_CALL_TRANSACTION + 15,
        REGISTERDFUCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 16,
        UNREGISTERDFUCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 17,
        GETFIRMWAREINFORMATION = android::IBinder::FIRST_CALL_TRANSACTION + 18,
        STARTCOMPONENTUPDATE = android::IBinder::FIRST_CALL_TRANSACTION + 19,
        UPDATECOMPONENT = android::IBinder::FIRST_CALL_TRANSACTION + 20,
        COMMITFIRMWARE = android::IBinder::FIRST_CALL_TRANSACTION + 21,
        ISACCESSORYCONNECTED = android::IBinder::FIRST_CALL_TRANSACTION + 22,
        GETACCESSORYNAME = android::IBinder::FIRST_CALL_TRANSACTION + 23,
        GETACCESSORYSERIALNUMBER = android::IBinder::FIRST_CALL_TRANSACTION + 24,
        GETACCESSORYFEATURES = android::IBinder::FIRST_CALL_TRANSACTION + 25,
        GETACCESSORYATTRIBUTES = android::IBinder::FIRST_CALL_TRANSACTION + 26,
        GETACCESSORYFEATUREPROPERTIES = android::IBinder::FIRST_CALL_TRANSACTION + 27,
        GETTRANSACTIONLIMIT = android::IBinder::FIRST_CALL_TRANSACTION + 28,
        GETACCESSORY = android::IBinder::FIRST_CALL_TRANSACTION + 29,
        REGISTERBULKDATACLIENTCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 30,
        UNREGISTERBULKDATACLIENTCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 31,
        REGISTERBULKDATASERVERCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 32,
        UNREGISTERBULKDATASERVERCALLBACK = android::IBinder::FIRST_CALL_TRANSACTION + 33,
        GETBULKDATAMANIFEST = android::IBinder::FIRST_CALL_TRANSACTION + 34,
        REQUESTBULKDATA = android::IBinder::FIRST_CALL_TRANSACTION + 35,
        NOTIFYBULKDATACOMPLETED = android::IBinder::FIRST_CALL_TRANSACTION + 36,
        ADDBULKDATAMANIFEST = android::IBinder::FIRST_CALL_TRANSACTION + 37,
        REMOVEBULKDATAMANIFEST = android::IBinder::FIRST_CALL_TRANSACTION + 38,
        STARTBULKDATATRANSFER = android::IBinder::FIRST_CALL_TRANSACTION + 39,
        SENDBULKDATABLOCK = android::IBinder::FIRST_CALL_TRANSACTION + 40,
        STOPBULKDATATRANSFER = android::IBinder::FIRST_CALL_TRANSACTION + 41,
        NOTIFYBULKDATAAVAILABLE = android::IBinder::FIRST_CALL_TRANSACTION + 42,
        // The highest code in use: 1 + 43 = 44. The next call would take offset 44, leaving the
        // earlier values as they are.
        SENDBULKDATAMANIFEST = android::IBinder::FIRST_CALL_TRANSACTION + 43,
    };

    // The id written here is the clientId that the other calls expect, so this call comes first.
    // Check the returned Status before reading it: on a failed call the variable keeps whatever
    // the caller had put in it.
    virtual android::binder::Status registerClient(const android::sp<IKiroCallback>& callback,
                                                   int32_t* _aidl_return) = 0;
    // Two results have to be told apart, here and in the other bool calls: the Status says whether
    // the call itself went through, while the bool is the service's answer and has meaning only
    // when the Status is ok.
    virtual android::binder::Status unregisterClient(int32_t clientId, bool* _aidl_return) = 0;
    virtual android::binder::Status getConnectedAccessories(int32_t clientId,
                                                            std::vector<Accessory>* _aidl_return) = 0;
    virtual android::binder::Status getAvailableAccessories(int32_t clientId,
                                                            std::vector<Accessory>* _aidl_return) = 0;
    virtual android::binder::Status connect(int32_t clientId, const Accessory& accessory, int32_t connectValue,
                                            int32_t* _aidl_return) = 0;
    virtual android::binder::Status disconnect(int32_t clientId, const Accessory& accessory,
                                               int32_t* _aidl_return) = 0;
    // blockValue and extraValue are both int32_t, and an integer converts silently to either bool
    // flag, so the compiler will not catch arguments passed in the wrong order. The data is copied
    // into the binder transaction, whose buffer is limited to about 1 MB per process and shared by
    // the transactions in progress.
    virtual android::binder::Status writeData(int32_t clientId, const Accessory& accessory, int32_t blockValue,
                                              int32_t extraValue, const std::vector<uint8_t>& data, bool firstFlag,
                                              bool secondFlag, int32_t* _aidl_return) = 0;
    virtual android::binder::Status sendMessage(int32_t clientId, const Accessory& accessory, int32_t messageType,
                                                const std::vector<uint8_t>& payload, bool messageFlag,
                                                int32_t* _aidl_return) = 0;
    // The subscription is keyed by client and message type and names no accessory, unlike
    // sendMessage. The matching unsubscribeMessage takes the same pair.
    // IKiroCallback::onMessageReceived is the event that carries a messageType and payload back.
    virtual android::binder::Status subscribeMessage(int32_t clientId, int32_t messageType,
                                                     bool* _aidl_return) = 0;
    virtual android::binder::Status unsubscribeMessage(int32_t clientId, int32_t messageType,
                                                       bool* _aidl_return) = 0;
    // Looks the accessory up by its numeric deviceId; isAccessoryConnected asks by address string
    // instead. Neither takes a clientId, so the question is not put on behalf of a particular
    // registered client.
    virtual android::binder::Status isConnected(int32_t deviceId, bool* _aidl_return) = 0;
    // The discovery callback is separate from the IKiroCallback given to registerClient and needs
    // the clientId from that call. startDiscovery returns only an int32, so found accessories
    // arrive through onAccessoryFound; register the callback before starting so that no early
    // result is missed.
    virtual android::binder::Status registerDiscoveryCallback(
            int32_t clientId, const android::sp<IAccessoryDiscoveryCallback>& callback, bool* _aidl_return) = 0;
    virtual android::binder::Status unregisterDiscoveryCallback(int32_t clientId, bool* _aidl_return) = 0;
    virtual android::binder::Status startDiscovery(int32_t clientId, int32_t* _aidl_return) = 0;
    virtual android::binder::Status startDiscoveryWithFilter(int32_t clientId, const AccessoryFilter& filter,
                                                             int32_t* _aidl_return) = 0;
    virtual android::binder::Status stopDiscovery(int32_t clientId, int32_t* _aidl_return) = 0;
    virtual android::binder::Status registerDfuCallback(int32_t clientId,
                                                        const android::sp<IKiroDfuCallback>& callback,
                                                        bool* _aidl_return) = 0;
    virtual android::binder::Status unregisterDfuCallback(int32_t clientId, bool* _aidl_return) = 0;
    // The int32 result cannot hold the firmware details;
    // IKiroDfuCallback::onFirmwareInformationReceived is the call that delivers a
    // FirmwareInformation. The client therefore needs a callback registered with
    // registerDfuCallback to see them.
    virtual android::binder::Status GetFirmwareInformation(int32_t clientId, const Accessory& accessory,
                                                           int32_t* _aidl_return) = 0;
    // This and the neighbouring firmware calls begin with a capital letter, unlike the rest of the
    // interface. An override must repeat the spelling exactly, or the implementing class stays
    // abstract.
    virtual android::binder::Status StartComponentUpdate(int32_t clientId, const Accessory& accessory,
                                                         const FirmwareComponent& component, int32_t updateValue,
                                                         const android::String16& signature,
                                                         int32_t* _aidl_return) = 0;
    // Carries one segment and names no component, so the component has to be known from
    // StartComponentUpdate. Keep the returned tag: onComponentUpdateSent reports the status of the
    // segment with the same tag, which is how several outstanding segments are told apart.
    virtual android::binder::Status UpdateComponent(int32_t clientId, const Accessory& accessory,
                                                    const std::vector<uint8_t>& data, int32_t* _aidl_return) = 0;
    // Takes a whole FirmwareInformation, including its component list, whereas
    // StartComponentUpdate takes a single FirmwareComponent. The outcome for the accessory is
    // reported separately through onFirmwareCommitConfirmed.
    virtual android::binder::Status CommitFirmware(int32_t clientId, const Accessory& accessory,
                                                   const FirmwareInformation& info, bool commitFlag,
                                                   int32_t* _aidl_return) = 0;
    virtual android::binder::Status isAccessoryConnected(const android::String16& address, bool* _aidl_return) = 0;
    virtual android::binder::Status getAccessoryName(int32_t deviceId, android::String16* _aidl_return) = 0;
    virtual android::binder::Status getAccessorySerialNumber(int32_t deviceId,
                                                             android::String16* _aidl_return) = 0;
    // Features and attributes are 64-bit results, so the caller must supply int64_t variables and
    // not narrow the values to the int32_t used for status results.
    virtual android::binder::Status getAccessoryFeatures(int32_t deviceId, int64_t* _aidl_return) = 0;
    virtual android::binder::Status getAccessoryAttributes(int32_t deviceId, int64_t* _aidl_return) = 0;
    // FeaturePropertySet appends to the lists it already holds when it is read from a parcel. Pass
    // a fresh object for each call: reading two elements into a list that already holds two would
    // leave four.
    virtual android::binder::Status getAccessoryFeatureProperties(int32_t deviceId,
                                                                  FeaturePropertySet* _aidl_return) = 0;
    virtual android::binder::Status getTransactionLimit(int32_t deviceId, int32_t* _aidl_return) = 0;
    // Turns an address into an Accessory, the form that calls such as connect and sendMessage
    // take.
    virtual android::binder::Status getAccessory(const android::String16& address, Accessory* _aidl_return) = 0;
    virtual android::binder::Status registerBulkDataClientCallback(
            int32_t clientId, const android::sp<IKiroBulkDataClientCallback>& callback, bool* _aidl_return) = 0;
    virtual android::binder::Status unregisterBulkDataClientCallback(int32_t clientId, bool* _aidl_return) = 0;
    virtual android::binder::Status registerBulkDataServerCallback(
            int32_t clientId, const android::sp<IKiroBulkDataServerCallback>& callback, bool* _aidl_return) = 0;
    virtual android::binder::Status unregisterBulkDataServerCallback(int32_t clientId, bool* _aidl_return) = 0;
    // Only an int32 comes back here. The manifests themselves arrive as a list through
    // IKiroBulkDataClientCallback::onManifestReceived, so that callback should be registered
    // first.
    virtual android::binder::Status getBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                        int32_t manifestValue,
                                                        const std::vector<uint8_t>& manifestOptions,
                                                        int32_t* _aidl_return) = 0;
    // requestValue and requestFlag reappear with the same names and types in
    // IKiroBulkDataServerCallback::onTransferRequested, the event for the supplying side.
    virtual android::binder::Status requestBulkData(int32_t clientId, const Accessory& accessory,
                                                    const BulkDataManifest& manifest, int32_t requestValue,
                                                    bool requestFlag, int32_t* _aidl_return) = 0;
    // The checksum has its counterpart in onTransferCompleted, which also carries a status that
    // this call has no argument for.
    virtual android::binder::Status notifyBulkDataCompleted(int32_t clientId, const Accessory& accessory,
                                                            const BulkDataManifest& manifest,
                                                            const std::vector<uint8_t>& checksum,
                                                            int32_t* _aidl_return) = 0;
    virtual android::binder::Status addBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                        int32_t* _aidl_return) = 0;
    virtual android::binder::Status removeBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                           int32_t* _aidl_return) = 0;
    // transferValue and blockSize are adjacent int32_t arguments, so swapping them compiles. The
    // manifest is given here and not repeated for each block.
    virtual android::binder::Status startBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                          const BulkDataManifest& manifest, int32_t transferValue,
                                                          int32_t blockSize, const std::vector<uint8_t>& metadata,
                                                          int32_t* _aidl_return) = 0;
    // Carries neither a manifest nor a block number, so clientId and accessory are all that tie
    // the chunk to a transfer. Call startBulkDataTransfer first and send the chunks in order.
    // stopBulkDataTransfer identifies the transfer by the same pair.
    virtual android::binder::Status sendBulkDataBlock(int32_t clientId, const Accessory& accessory,
                                                      const std::vector<uint8_t>& chunk,
                                                      int32_t* _aidl_return) = 0;
    virtual android::binder::Status stopBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                         int32_t* _aidl_return) = 0;
    virtual android::binder::Status notifyBulkDataAvailable(int32_t clientId, const Accessory& accessory,
                                                            const BulkDataManifest& manifest,
                                                            int32_t* _aidl_return) = 0;
    // Takes a list, whereas addBulkDataManifest and removeBulkDataManifest handle one manifest at
    // a time and name no accessory.
    virtual android::binder::Status sendBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                         int32_t manifestValue,
                                                         const std::vector<BulkDataManifest>& manifests,
                                                         int32_t* _aidl_return) = 0;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
