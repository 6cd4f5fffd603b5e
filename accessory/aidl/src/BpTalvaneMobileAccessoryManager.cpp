#include <talvane/talvanekiro/BpTalvaneMobileAccessoryManager.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

using android::binder::Status;

// Passes the binder to BpInterface, which holds a strong reference to it; remote() in the methods
// below returns that same binder.
BpTalvaneMobileAccessoryManager::BpTalvaneMobileAccessoryManager(const android::sp<android::IBinder>& impl)
    : android::BpInterface<ITalvaneMobileAccessoryManager>(impl) {}

BpTalvaneMobileAccessoryManager::~BpTalvaneMobileAccessoryManager() = default;

// Sends the callback object itself as the input, and is the one call that takes an IKiroCallback.
// The int32_t result has the same type as the clientId that later calls put first.
Status BpTalvaneMobileAccessoryManager::registerClient(const android::sp<IKiroCallback>& callback,
                                                       int32_t* _aidl_return) {
    // The result pointer comes before the inputs here although it is last in the signature. When
    // adding a method, keep that order, because the arguments after it are the ones sent.
    return marshal::twoWay(remote(), descriptor, REGISTERCLIENT, _aidl_return, callback);
}

// Only the id is sent, not the callback, so the receiver has to find the registration by clientId.
Status BpTalvaneMobileAccessoryManager::unregisterClient(int32_t clientId, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, UNREGISTERCLIENT, _aidl_return, clientId);
}

Status BpTalvaneMobileAccessoryManager::getConnectedAccessories(int32_t clientId,
                                                                std::vector<Accessory>* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETCONNECTEDACCESSORIES, _aidl_return, clientId);
}

// Has the same shape as getConnectedAccessories; the transaction code alone tells the two requests
// apart, so a copied line with the old code would compile and return the other list.
Status BpTalvaneMobileAccessoryManager::getAvailableAccessories(int32_t clientId,
                                                                std::vector<Accessory>* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETAVAILABLEACCESSORIES, _aidl_return, clientId);
}

// The int32_t result is separate from the Status: a call can be delivered properly and still carry
// a value the caller has to examine.
Status BpTalvaneMobileAccessoryManager::connect(int32_t clientId, const Accessory& accessory, int32_t connectValue,
                                                int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, CONNECT, _aidl_return, clientId, accessory, connectValue);
}

Status BpTalvaneMobileAccessoryManager::disconnect(int32_t clientId, const Accessory& accessory,
                                                   int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, DISCONNECT, _aidl_return, clientId, accessory);
}

// blockValue and extraValue are adjacent int32_t inputs, and firstFlag and secondFlag are adjacent
// bools. A swap within either pair compiles, so the order below must follow the signature. The
// receiving callback, onDataReceived, carries only blockValue and the bytes.
Status BpTalvaneMobileAccessoryManager::writeData(int32_t clientId, const Accessory& accessory, int32_t blockValue,
                                                  int32_t extraValue, const std::vector<uint8_t>& data,
                                                  bool firstFlag, bool secondFlag, int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, WRITEDATA, _aidl_return, clientId, accessory, blockValue,
                           extraValue, data, firstFlag, secondFlag);
}

// Of these inputs, messageType and payload reappear with the accessory in
// IKiroCallback::onMessageReceived; messageFlag has no counterpart there.
Status BpTalvaneMobileAccessoryManager::sendMessage(int32_t clientId, const Accessory& accessory,
                                                    int32_t messageType, const std::vector<uint8_t>& payload,
                                                    bool messageFlag, int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, SENDMESSAGE, _aidl_return, clientId, accessory, messageType,
                           payload, messageFlag);
}

// Takes no accessory, so a subscription is expressed by client and message type alone.
// unsubscribeMessage sends the same pair to name the one to end.
Status BpTalvaneMobileAccessoryManager::subscribeMessage(int32_t clientId, int32_t messageType,
                                                         bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, SUBSCRIBEMESSAGE, _aidl_return, clientId, messageType);
}

Status BpTalvaneMobileAccessoryManager::unsubscribeMessage(int32_t clientId, int32_t messageType,
                                                           bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, UNSUBSCRIBEMESSAGE, _aidl_return, clientId, messageType);
}

// Looks up by integer device id and needs no client id. isAccessoryConnected answers with the same
// bool type for a string address, under a different code.
Status BpTalvaneMobileAccessoryManager::isConnected(int32_t deviceId, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, ISCONNECTED, _aidl_return, deviceId);
}

// Discovery results do not come back through this proxy. They arrive at the callback object sent
// here, through onAccessoryFound, while the bool only answers the registration call.
Status BpTalvaneMobileAccessoryManager::registerDiscoveryCallback(
        int32_t clientId, const android::sp<IAccessoryDiscoveryCallback>& callback, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, REGISTERDISCOVERYCALLBACK, _aidl_return, clientId, callback);
}

// Like the other unregister calls, this passes no callback, so a client cannot say which one to
// remove if it has registered several.
Status BpTalvaneMobileAccessoryManager::unregisterDiscoveryCallback(int32_t clientId, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, UNREGISTERDISCOVERYCALLBACK, _aidl_return, clientId);
}

Status BpTalvaneMobileAccessoryManager::startDiscovery(int32_t clientId, int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, STARTDISCOVERY, _aidl_return, clientId);
}

// Differs from startDiscovery by the extra AccessoryFilter and by its code; stopDiscovery takes no
// filter and so has no separate variant for this one.
Status BpTalvaneMobileAccessoryManager::startDiscoveryWithFilter(int32_t clientId, const AccessoryFilter& filter,
                                                                 int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, STARTDISCOVERYWITHFILTER, _aidl_return, clientId, filter);
}

Status BpTalvaneMobileAccessoryManager::stopDiscovery(int32_t clientId, int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, STOPDISCOVERY, _aidl_return, clientId);
}

// The object registered here is the one that receives IKiroDfuCallback events, such as firmware
// information and confirmations, which the firmware calls below do not return themselves.
Status BpTalvaneMobileAccessoryManager::registerDfuCallback(int32_t clientId,
                                                            const android::sp<IKiroDfuCallback>& callback,
                                                            bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, REGISTERDFUCALLBACK, _aidl_return, clientId, callback);
}

Status BpTalvaneMobileAccessoryManager::unregisterDfuCallback(int32_t clientId, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, UNREGISTERDFUCALLBACK, _aidl_return, clientId);
}

// Returns an int32_t rather than a FirmwareInformation; a value of that type is delivered by
// IKiroDfuCallback::onFirmwareInformationReceived. The capital first letter belongs to the
// interface name, and changing it here would break the override.
Status BpTalvaneMobileAccessoryManager::GetFirmwareInformation(int32_t clientId, const Accessory& accessory,
                                                               int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETFIRMWAREINFORMATION, _aidl_return, clientId, accessory);
}

// The component description and signature are sent here and not in UpdateComponent, so the
// receiver has to keep them for the data that follows.
Status BpTalvaneMobileAccessoryManager::StartComponentUpdate(int32_t clientId, const Accessory& accessory,
                                                             const FirmwareComponent& component,
                                                             int32_t updateValue,
                                                             const android::String16& signature,
                                                             int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, STARTCOMPONENTUPDATE, _aidl_return, clientId, accessory,
                           component, updateValue, signature);
}

// Sends raw bytes with only the client and accessory to identify them. There is no offset or
// component in the call, so the order of the calls is the only position information a receiver
// gets from them.
Status BpTalvaneMobileAccessoryManager::UpdateComponent(int32_t clientId, const Accessory& accessory,
                                                        const std::vector<uint8_t>& data, int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, UPDATECOMPONENT, _aidl_return, clientId, accessory, data);
}

// Takes a complete FirmwareInformation, the same type that onFirmwareInformationReceived delivers,
// plus a flag. A bool confirmation has its own callback, onFirmwareCommitConfirmed.
Status BpTalvaneMobileAccessoryManager::CommitFirmware(int32_t clientId, const Accessory& accessory,
                                                       const FirmwareInformation& info, bool commitFlag,
                                                       int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, COMMITFIRMWARE, _aidl_return, clientId, accessory, info,
                           commitFlag);
}

// Uses a String16 address, unlike the neighbouring lookups by device id, so it can be called with
// no id at hand.
Status BpTalvaneMobileAccessoryManager::isAccessoryConnected(const android::String16& address,
                                                             bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, ISACCESSORYCONNECTED, _aidl_return, address);
}

Status BpTalvaneMobileAccessoryManager::getAccessoryName(int32_t deviceId, android::String16* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETACCESSORYNAME, _aidl_return, deviceId);
}

Status BpTalvaneMobileAccessoryManager::getAccessorySerialNumber(int32_t deviceId,
                                                                 android::String16* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETACCESSORYSERIALNUMBER, _aidl_return, deviceId);
}

// The result is 64 bits wide, as in getAccessoryAttributes; storing it in an int32_t would drop
// the upper half.
Status BpTalvaneMobileAccessoryManager::getAccessoryFeatures(int32_t deviceId, int64_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETACCESSORYFEATURES, _aidl_return, deviceId);
}

Status BpTalvaneMobileAccessoryManager::getAccessoryAttributes(int32_t deviceId, int64_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETACCESSORYATTRIBUTES, _aidl_return, deviceId);
}

// Unlike the two lookups above, which return one integer, this fills a FeaturePropertySet through
// the result pointer.
Status BpTalvaneMobileAccessoryManager::getAccessoryFeatureProperties(int32_t deviceId,
                                                                      FeaturePropertySet* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETACCESSORYFEATUREPROPERTIES, _aidl_return, deviceId);
}

Status BpTalvaneMobileAccessoryManager::getTransactionLimit(int32_t deviceId, int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETTRANSACTIONLIMIT, _aidl_return, deviceId);
}

// Turns an address into an Accessory, the type that the connection, transfer and firmware calls
// take as input.
Status BpTalvaneMobileAccessoryManager::getAccessory(const android::String16& address, Accessory* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETACCESSORY, _aidl_return, address);
}

// Client and server bulk data callbacks are registered separately, with different interfaces and
// codes. A process that plays both roles has to make both calls, and to undo them with the two
// matching unregister calls.
Status BpTalvaneMobileAccessoryManager::registerBulkDataClientCallback(
        int32_t clientId, const android::sp<IKiroBulkDataClientCallback>& callback, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, REGISTERBULKDATACLIENTCALLBACK, _aidl_return, clientId, callback);
}

Status BpTalvaneMobileAccessoryManager::unregisterBulkDataClientCallback(int32_t clientId, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, UNREGISTERBULKDATACLIENTCALLBACK, _aidl_return, clientId);
}

Status BpTalvaneMobileAccessoryManager::registerBulkDataServerCallback(
        int32_t clientId, const android::sp<IKiroBulkDataServerCallback>& callback, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, REGISTERBULKDATASERVERCALLBACK, _aidl_return, clientId, callback);
}

Status BpTalvaneMobileAccessoryManager::unregisterBulkDataServerCallback(int32_t clientId, bool* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, UNREGISTERBULKDATASERVERCALLBACK, _aidl_return, clientId);
}

// The manifests themselves are not in the int32_t result. They are delivered as a list by
// IKiroBulkDataClientCallback::onManifestReceived, while the value and options sent here have the
// same types as those of onManifestRequested on the server callback.
Status BpTalvaneMobileAccessoryManager::getBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                            int32_t manifestValue,
                                                            const std::vector<uint8_t>& manifestOptions,
                                                            int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, GETBULKDATAMANIFEST, _aidl_return, clientId, accessory,
                           manifestValue, manifestOptions);
}

// Asks for the data described by manifest; the bytes are not returned here but have their own
// callback, onDataReceived.
Status BpTalvaneMobileAccessoryManager::requestBulkData(int32_t clientId, const Accessory& accessory,
                                                        const BulkDataManifest& manifest, int32_t requestValue,
                                                        bool requestFlag, int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, REQUESTBULKDATA, _aidl_return, clientId, accessory, manifest,
                           requestValue, requestFlag);
}

// The checksum goes out with the manifest but without a status, whereas onTransferCompleted on the
// server callback carries both.
Status BpTalvaneMobileAccessoryManager::notifyBulkDataCompleted(int32_t clientId, const Accessory& accessory,
                                                                const BulkDataManifest& manifest,
                                                                const std::vector<uint8_t>& checksum,
                                                                int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, NOTIFYBULKDATACOMPLETED, _aidl_return, clientId, accessory,
                           manifest, checksum);
}

// Takes no accessory, so the manifest is offered for the client as a whole; removeBulkDataManifest
// identifies it by sending a full manifest again, not an index or handle.
Status BpTalvaneMobileAccessoryManager::addBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                            int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, ADDBULKDATAMANIFEST, _aidl_return, clientId, manifest);
}

Status BpTalvaneMobileAccessoryManager::removeBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                               int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, REMOVEBULKDATAMANIFEST, _aidl_return, clientId, manifest);
}

// The manifest, block size and metadata are sent once at this point. transferValue and blockSize
// are both int32_t and adjacent, so check their order when editing the call.
Status BpTalvaneMobileAccessoryManager::startBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                              const BulkDataManifest& manifest,
                                                              int32_t transferValue, int32_t blockSize,
                                                              const std::vector<uint8_t>& metadata,
                                                              int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, STARTBULKDATATRANSFER, _aidl_return, clientId, accessory,
                           manifest, transferValue, blockSize, metadata);
}

// Sends only the chunk with client and accessory. With no manifest or block number in the call, it
// depends on an earlier startBulkDataTransfer for its context, and chunks have to be sent in
// order.
Status BpTalvaneMobileAccessoryManager::sendBulkDataBlock(int32_t clientId, const Accessory& accessory,
                                                          const std::vector<uint8_t>& chunk,
                                                          int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, SENDBULKDATABLOCK, _aidl_return, clientId, accessory, chunk);
}

// Names the transfer by client and accessory alone, so it cannot choose between two transfers to
// the same accessory.
Status BpTalvaneMobileAccessoryManager::stopBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                             int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, STOPBULKDATATRANSFER, _aidl_return, clientId, accessory);
}

// Passes a single manifest, with the accessory it is meant for;
// IKiroBulkDataClientCallback::onDataAvailable has the same two arguments.
Status BpTalvaneMobileAccessoryManager::notifyBulkDataAvailable(int32_t clientId, const Accessory& accessory,
                                                                const BulkDataManifest& manifest,
                                                                int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, NOTIFYBULKDATAAVAILABLE, _aidl_return, clientId, accessory,
                           manifest);
}

// Sends a whole list in one transaction, so its size counts toward the binder transaction limit.
// manifestValue has the same type and name as the one in onManifestRequested.
Status BpTalvaneMobileAccessoryManager::sendBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                             int32_t manifestValue,
                                                             const std::vector<BulkDataManifest>& manifests,
                                                             int32_t* _aidl_return) {
    return marshal::twoWay(remote(), descriptor, SENDBULKDATAMANIFEST, _aidl_return, clientId, accessory,
                           manifestValue, manifests);
}

}  // namespace talvanekiro
}  // namespace talvane
