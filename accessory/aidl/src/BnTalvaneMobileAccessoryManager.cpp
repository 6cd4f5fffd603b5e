#include <talvane/talvanekiro/BnTalvaneMobileAccessoryManager.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

namespace {

// Runs one call of the interface; the token was checked by the caller.
android::status_t dispatch(BnTalvaneMobileAccessoryManager* self, uint32_t code, const android::Parcel& in,
                           android::Parcel* reply) {
    using I = ITalvaneMobileAccessoryManager;
    switch (code) {
        case I::REGISTERCLIENT: {
            android::sp<IKiroCallback> callback{};
            return marshal::serve<int32_t>(marshal::readAll(in, &callback), reply, [&](int32_t* result) {
                return self->registerClient(callback, result);
            });
        }
        case I::UNREGISTERCLIENT: {
            int32_t clientId{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId), reply,
                                        [&](bool* result) { return self->unregisterClient(clientId, result); });
        }
        case I::GETCONNECTEDACCESSORIES: {
            int32_t clientId{};
            return marshal::serve<std::vector<Accessory>>(
                    marshal::readAll(in, &clientId), reply, [&](std::vector<Accessory>* result) {
                        return self->getConnectedAccessories(clientId, result);
                    });
        }
        case I::GETAVAILABLEACCESSORIES: {
            int32_t clientId{};
            return marshal::serve<std::vector<Accessory>>(
                    marshal::readAll(in, &clientId), reply, [&](std::vector<Accessory>* result) {
                        return self->getAvailableAccessories(clientId, result);
                    });
        }
        case I::CONNECT: {
            int32_t clientId{};
            Accessory accessory{};
            int32_t connectValue{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &connectValue), reply,
                    [&](int32_t* result) { return self->connect(clientId, accessory, connectValue, result); });
        }
        case I::DISCONNECT: {
            int32_t clientId{};
            Accessory accessory{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory), reply,
                    [&](int32_t* result) { return self->disconnect(clientId, accessory, result); });
        }
        case I::WRITEDATA: {
            int32_t clientId{};
            Accessory accessory{};
            int32_t blockValue{};
            int32_t extraValue{};
            std::vector<uint8_t> data{};
            bool firstFlag{};
            bool secondFlag{};
            return marshal::serve<int32_t>(marshal::readAll(in, &clientId, &accessory, &blockValue, &extraValue,
                                                            &data, &firstFlag, &secondFlag),
                                           reply, [&](int32_t* result) {
                                               return self->writeData(clientId, accessory, blockValue, extraValue,
                                                                      data, firstFlag, secondFlag, result);
                                           });
        }
        case I::SENDMESSAGE: {
            int32_t clientId{};
            Accessory accessory{};
            int32_t messageType{};
            std::vector<uint8_t> payload{};
            bool messageFlag{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &messageType, &payload, &messageFlag), reply,
                    [&](int32_t* result) {
                        return self->sendMessage(clientId, accessory, messageType, payload, messageFlag, result);
                    });
        }
        case I::SUBSCRIBEMESSAGE: {
            int32_t clientId{};
            int32_t messageType{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId, &messageType), reply, [&](bool* result) {
                return self->subscribeMessage(clientId, messageType, result);
            });
        }
        case I::UNSUBSCRIBEMESSAGE: {
            int32_t clientId{};
            int32_t messageType{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId, &messageType), reply, [&](bool* result) {
                return self->unsubscribeMessage(clientId, messageType, result);
            });
        }
        case I::ISCONNECTED: {
            int32_t deviceId{};
            return marshal::serve<bool>(marshal::readAll(in, &deviceId), reply,
                                        [&](bool* result) { return self->isConnected(deviceId, result); });
        }
        case I::REGISTERDISCOVERYCALLBACK: {
            int32_t clientId{};
            android::sp<IAccessoryDiscoveryCallback> callback{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId, &callback), reply, [&](bool* result) {
                return self->registerDiscoveryCallback(clientId, callback, result);
            });
        }
        case I::UNREGISTERDISCOVERYCALLBACK: {
            int32_t clientId{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId), reply, [&](bool* result) {
                return self->unregisterDiscoveryCallback(clientId, result);
            });
        }
        case I::STARTDISCOVERY: {
            int32_t clientId{};
            return marshal::serve<int32_t>(marshal::readAll(in, &clientId), reply, [&](int32_t* result) {
                return self->startDiscovery(clientId, result);
            });
        }
        case I::STARTDISCOVERYWITHFILTER: {
            int32_t clientId{};
            AccessoryFilter filter{};
            return marshal::serve<int32_t>(marshal::readAll(in, &clientId, &filter), reply, [&](int32_t* result) {
                return self->startDiscoveryWithFilter(clientId, filter, result);
            });
        }
        case I::STOPDISCOVERY: {
            int32_t clientId{};
            return marshal::serve<int32_t>(marshal::readAll(in, &clientId), reply,
                                           [&](int32_t* result) { return self->stopDiscovery(clientId, result); });
        }
        case I::REGISTERDFUCALLBACK: {
            int32_t clientId{};
            android::sp<IKiroDfuCallback> callback{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId, &callback), reply, [&](bool* result) {
                return self->registerDfuCallback(clientId, callback, result);
            });
        }
        case I::UNREGISTERDFUCALLBACK: {
            int32_t clientId{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId), reply, [&](bool* result) {
                return self->unregisterDfuCallback(clientId, result);
            });
        }
        case I::GETFIRMWAREINFORMATION: {
            int32_t clientId{};
            Accessory accessory{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory), reply,
                    [&](int32_t* result) { return self->GetFirmwareInformation(clientId, accessory, result); });
        }
        case I::STARTCOMPONENTUPDATE: {
            int32_t clientId{};
            Accessory accessory{};
            FirmwareComponent component{};
            int32_t updateValue{};
            android::String16 signature{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &component, &updateValue, &signature), reply,
                    [&](int32_t* result) {
                        return self->StartComponentUpdate(clientId, accessory, component, updateValue, signature,
                                                          result);
                    });
        }
        case I::UPDATECOMPONENT: {
            int32_t clientId{};
            Accessory accessory{};
            std::vector<uint8_t> data{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &data), reply,
                    [&](int32_t* result) { return self->UpdateComponent(clientId, accessory, data, result); });
        }
        case I::COMMITFIRMWARE: {
            int32_t clientId{};
            Accessory accessory{};
            FirmwareInformation info{};
            bool commitFlag{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &info, &commitFlag), reply, [&](int32_t* result) {
                        return self->CommitFirmware(clientId, accessory, info, commitFlag, result);
                    });
        }
        case I::ISACCESSORYCONNECTED: {
            android::String16 address{};
            return marshal::serve<bool>(marshal::readAll(in, &address), reply,
                                        [&](bool* result) { return self->isAccessoryConnected(address, result); });
        }
        case I::GETACCESSORYNAME: {
            int32_t deviceId{};
            return marshal::serve<android::String16>(
                    marshal::readAll(in, &deviceId), reply,
                    [&](android::String16* result) { return self->getAccessoryName(deviceId, result); });
        }
        case I::GETACCESSORYSERIALNUMBER: {
            int32_t deviceId{};
            return marshal::serve<android::String16>(
                    marshal::readAll(in, &deviceId), reply,
                    [&](android::String16* result) { return self->getAccessorySerialNumber(deviceId, result); });
        }
        case I::GETACCESSORYFEATURES: {
            int32_t deviceId{};
            return marshal::serve<int64_t>(marshal::readAll(in, &deviceId), reply, [&](int64_t* result) {
                return self->getAccessoryFeatures(deviceId, result);
            });
        }
        case I::GETACCESSORYATTRIBUTES: {
            int32_t deviceId{};
            return marshal::serve<int64_t>(marshal::readAll(in, &deviceId), reply, [&](int64_t* result) {
                return self->getAccessoryAttributes(deviceId, result);
            });
        }
        case I::GETACCESSORYFEATUREPROPERTIES: {
            int32_t deviceId{};
            return marshal::serve<FeaturePropertySet>(
                    marshal::readAll(in, &deviceId), reply, [&](FeaturePropertySet* result) {
                        return self->getAccessoryFeatureProperties(deviceId, result);
                    });
        }
        case I::GETTRANSACTIONLIMIT: {
            int32_t deviceId{};
            return marshal::serve<int32_t>(marshal::readAll(in, &deviceId), reply, [&](int32_t* result) {
                return self->getTransactionLimit(deviceId, result);
            });
        }
        case I::GETACCESSORY: {
            android::String16 address{};
            return marshal::serve<Accessory>(marshal::readAll(in, &address), reply, [&](Accessory* result) {
                return self->getAccessory(address, result);
            });
        }
        case I::REGISTERBULKDATACLIENTCALLBACK: {
            int32_t clientId{};
            android::sp<IKiroBulkDataClientCallback> callback{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId, &callback), reply, [&](bool* result) {
                return self->registerBulkDataClientCallback(clientId, callback, result);
            });
        }
        case I::UNREGISTERBULKDATACLIENTCALLBACK: {
            int32_t clientId{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId), reply, [&](bool* result) {
                return self->unregisterBulkDataClientCallback(clientId, result);
            });
        }
        case I::REGISTERBULKDATASERVERCALLBACK: {
            int32_t clientId{};
            android::sp<IKiroBulkDataServerCallback> callback{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId, &callback), reply, [&](bool* result) {
                return self->registerBulkDataServerCallback(clientId, callback, result);
            });
        }
        case I::UNREGISTERBULKDATASERVERCALLBACK: {
            int32_t clientId{};
            return marshal::serve<bool>(marshal::readAll(in, &clientId), reply, [&](bool* result) {
                return self->unregisterBulkDataServerCallback(clientId, result);
            });
        }
        case I::GETBULKDATAMANIFEST: {
            int32_t clientId{};
            Accessory accessory{};
            int32_t manifestValue{};
            std::vector<uint8_t> manifestOptions{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &manifestValue, &manifestOptions), reply,
                    [&](int32_t* result) {
                        return self->getBulkDataManifest(clientId, accessory, manifestValue, manifestOptions,
                                                         result);
                    });
        }
        case I::REQUESTBULKDATA: {
            int32_t clientId{};
            Accessory accessory{};
            BulkDataManifest manifest{};
            int32_t requestValue{};
            bool requestFlag{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &manifest, &requestValue, &requestFlag), reply,
                    [&](int32_t* result) {
                        return self->requestBulkData(clientId, accessory, manifest, requestValue, requestFlag,
                                                     result);
                    });
        }
        case I::NOTIFYBULKDATACOMPLETED: {
            int32_t clientId{};
            Accessory accessory{};
            BulkDataManifest manifest{};
            std::vector<uint8_t> checksum{};
            return marshal::serve<int32_t>(marshal::readAll(in, &clientId, &accessory, &manifest, &checksum),
                                           reply, [&](int32_t* result) {
                                               return self->notifyBulkDataCompleted(clientId, accessory, manifest,
                                                                                    checksum, result);
                                           });
        }
        case I::ADDBULKDATAMANIFEST: {
            int32_t clientId{};
            BulkDataManifest manifest{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &manifest), reply,
                    [&](int32_t* result) { return self->addBulkDataManifest(clientId, manifest, result); });
        }
        case I::REMOVEBULKDATAMANIFEST: {
            int32_t clientId{};
            BulkDataManifest manifest{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &manifest), reply,
                    [&](int32_t* result) { return self->removeBulkDataManifest(clientId, manifest, result); });
        }
        case I::STARTBULKDATATRANSFER: {
            int32_t clientId{};
            Accessory accessory{};
            BulkDataManifest manifest{};
            int32_t transferValue{};
            int32_t blockSize{};
            std::vector<uint8_t> metadata{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &manifest, &transferValue, &blockSize, &metadata),
                    reply, [&](int32_t* result) {
                        return self->startBulkDataTransfer(clientId, accessory, manifest, transferValue, blockSize,
                                                           metadata, result);
                    });
        }
        case I::SENDBULKDATABLOCK: {
            int32_t clientId{};
            Accessory accessory{};
            std::vector<uint8_t> chunk{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &chunk), reply,
                    [&](int32_t* result) { return self->sendBulkDataBlock(clientId, accessory, chunk, result); });
        }
        case I::STOPBULKDATATRANSFER: {
            int32_t clientId{};
            Accessory accessory{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory), reply,
                    [&](int32_t* result) { return self->stopBulkDataTransfer(clientId, accessory, result); });
        }
        case I::NOTIFYBULKDATAAVAILABLE: {
            int32_t clientId{};
            Accessory accessory{};
            BulkDataManifest manifest{};
            return marshal::serve<int32_t>(
                    marshal::readAll(in, &clientId, &accessory, &manifest), reply, [&](int32_t* result) {
                        return self->notifyBulkDataAvailable(clientId, accessory, manifest, result);
                    });
        }
        case I::SENDBULKDATAMANIFEST: {
            int32_t clientId{};
            Accessory accessory{};
            int32_t manifestValue{};
            std::vector<BulkDataManifest> manifests{};
            return marshal::serve<int32_t>(marshal::readAll(in, &clientId, &accessory, &manifestValue, &manifests),
                                           reply, [&](int32_t* result) {
                                               return self->sendBulkDataManifest(clientId, accessory,
                                                                                 manifestValue, manifests, result);
                                           });
        }
        default: return android::UNKNOWN_TRANSACTION;
    }
}

}  // namespace

android::status_t BnTalvaneMobileAccessoryManager::onTransact(uint32_t code, const android::Parcel& data,
                                                              android::Parcel* reply, uint32_t flags) {
    android::status_t err;
    if (code >= ITalvaneMobileAccessoryManager::REGISTERCLIENT &&
        code <= ITalvaneMobileAccessoryManager::SENDBULKDATAMANIFEST) {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        err = dispatch(this, code, data, reply);
    } else {
        err = android::BBinder::onTransact(code, data, reply, flags);
    }
    return marshal::answerNull(err, reply);
}

}  // namespace talvanekiro
}  // namespace talvane
