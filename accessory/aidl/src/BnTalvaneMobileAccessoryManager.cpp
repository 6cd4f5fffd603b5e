/*
 * Receives manager transactions and routes them to the object that implements
 * ITalvaneMobileAccessoryManager. onTransact builds two lambdas, one that maps a code to an
 * interface method and one that falls back to the binder base class, and gives both to
 * marshal::transact along with the code range. Argument and result handling is left to
 * marshal::serveCall, so this class keeps no state of its own. The codes are those
 * BpTalvaneMobileAccessoryManager sends, taken from the same interface class.
 */
#include <talvane/talvanekiro/BnTalvaneMobileAccessoryManager.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

// The switch never looks at flags; the value is only forwarded to BBinder::onTransact when the
// fallback runs.
android::status_t BnTalvaneMobileAccessoryManager::onTransact(uint32_t code, const android::Parcel& data,
                                                              android::Parcel* reply, uint32_t flags) {
    using I = ITalvaneMobileAccessoryManager;
    // Captures by reference, so the lambda is usable only while this onTransact call is running
    // and must not be stored. The explicit return type lets the serveCall results and the
    // UNKNOWN_TRANSACTION enumerator share status_t.
    auto call = [&]() -> android::status_t {
        switch (code) {
            // The method pointer is the only description of arguments and result that serveCall
            // receives. A changed signature in the interface therefore changes what is
            // unmarshalled here without an edit to the case, and the proxy has to send the same
            // types in the same order.
            case I::REGISTERCLIENT: return marshal::serveCall(this, &I::registerClient, data, reply);
            case I::UNREGISTERCLIENT: return marshal::serveCall(this, &I::unregisterClient, data, reply);
            case I::GETCONNECTEDACCESSORIES: return marshal::serveCall(this, &I::getConnectedAccessories, data, reply);
            case I::GETAVAILABLEACCESSORIES: return marshal::serveCall(this, &I::getAvailableAccessories, data, reply);
            case I::CONNECT: return marshal::serveCall(this, &I::connect, data, reply);
            case I::DISCONNECT: return marshal::serveCall(this, &I::disconnect, data, reply);
            case I::WRITEDATA: return marshal::serveCall(this, &I::writeData, data, reply);
            case I::SENDMESSAGE: return marshal::serveCall(this, &I::sendMessage, data, reply);
            case I::SUBSCRIBEMESSAGE: return marshal::serveCall(this, &I::subscribeMessage, data, reply);
            case I::UNSUBSCRIBEMESSAGE: return marshal::serveCall(this, &I::unsubscribeMessage, data, reply);
            case I::ISCONNECTED: return marshal::serveCall(this, &I::isConnected, data, reply);
            case I::REGISTERDISCOVERYCALLBACK:
                return marshal::serveCall(this, &I::registerDiscoveryCallback, data, reply);
            case I::UNREGISTERDISCOVERYCALLBACK:
                return marshal::serveCall(this, &I::unregisterDiscoveryCallback, data, reply);
            case I::STARTDISCOVERY: return marshal::serveCall(this, &I::startDiscovery, data, reply);
            // The filtered variant has its own name and code. If it were an overload of
            // startDiscovery, the plain &I::startDiscovery above would be ambiguous.
            case I::STARTDISCOVERYWITHFILTER:
                return marshal::serveCall(this, &I::startDiscoveryWithFilter, data, reply);
            case I::STOPDISCOVERY: return marshal::serveCall(this, &I::stopDiscovery, data, reply);
            case I::REGISTERDFUCALLBACK: return marshal::serveCall(this, &I::registerDfuCallback, data, reply);
            case I::UNREGISTERDFUCALLBACK: return marshal::serveCall(this, &I::unregisterDfuCallback, data, reply);
            // This method and the three firmware methods after it start with a capital letter in
            // the interface, unlike their neighbours, and the spelling has to match exactly.
            case I::GETFIRMWAREINFORMATION: return marshal::serveCall(this, &I::GetFirmwareInformation, data, reply);
            case I::STARTCOMPONENTUPDATE: return marshal::serveCall(this, &I::StartComponentUpdate, data, reply);
            case I::UPDATECOMPONENT: return marshal::serveCall(this, &I::UpdateComponent, data, reply);
            case I::COMMITFIRMWARE: return marshal::serveCall(this, &I::CommitFirmware, data, reply);
            case I::ISACCESSORYCONNECTED: return marshal::serveCall(this, &I::isAccessoryConnected, data, reply);
            case I::GETACCESSORYNAME: return marshal::serveCall(this, &I::getAccessoryName, data, reply);
            case I::GETACCESSORYSERIALNUMBER:
                return marshal::serveCall(this, &I::getAccessorySerialNumber, data, reply);
            case I::GETACCESSORYFEATURES: return marshal::serveCall(this, &I::getAccessoryFeatures, data, reply);
            case I::GETACCESSORYATTRIBUTES: return marshal::serveCall(this, &I::getAccessoryAttributes, data, reply);
            case I::GETACCESSORYFEATUREPROPERTIES:
                return marshal::serveCall(this, &I::getAccessoryFeatureProperties, data, reply);
            case I::GETTRANSACTIONLIMIT: return marshal::serveCall(this, &I::getTransactionLimit, data, reply);
            case I::GETACCESSORY: return marshal::serveCall(this, &I::getAccessory, data, reply);
            case I::REGISTERBULKDATACLIENTCALLBACK:
                return marshal::serveCall(this, &I::registerBulkDataClientCallback, data, reply);
            case I::UNREGISTERBULKDATACLIENTCALLBACK:
                return marshal::serveCall(this, &I::unregisterBulkDataClientCallback, data, reply);
            case I::REGISTERBULKDATASERVERCALLBACK:
                return marshal::serveCall(this, &I::registerBulkDataServerCallback, data, reply);
            case I::UNREGISTERBULKDATASERVERCALLBACK:
                return marshal::serveCall(this, &I::unregisterBulkDataServerCallback, data, reply);
            case I::GETBULKDATAMANIFEST: return marshal::serveCall(this, &I::getBulkDataManifest, data, reply);
            case I::REQUESTBULKDATA: return marshal::serveCall(this, &I::requestBulkData, data, reply);
            case I::NOTIFYBULKDATACOMPLETED: return marshal::serveCall(this, &I::notifyBulkDataCompleted, data, reply);
            case I::ADDBULKDATAMANIFEST: return marshal::serveCall(this, &I::addBulkDataManifest, data, reply);
            case I::REMOVEBULKDATAMANIFEST: return marshal::serveCall(this, &I::removeBulkDataManifest, data, reply);
            case I::STARTBULKDATATRANSFER: return marshal::serveCall(this, &I::startBulkDataTransfer, data, reply);
            case I::SENDBULKDATABLOCK: return marshal::serveCall(this, &I::sendBulkDataBlock, data, reply);
            case I::STOPBULKDATATRANSFER: return marshal::serveCall(this, &I::stopBulkDataTransfer, data, reply);
            case I::NOTIFYBULKDATAAVAILABLE: return marshal::serveCall(this, &I::notifyBulkDataAvailable, data, reply);
            case I::SENDBULKDATAMANIFEST: return marshal::serveCall(this, &I::sendBulkDataManifest, data, reply);
            // A method added to the interface without a case here ends up at this line, and its
            // callers get an unknown transaction instead of a call.
            default: return android::UNKNOWN_TRANSACTION;
        }
    };
    // The bounds are the first and last cases of the switch, so appending a method after
    // sendBulkDataManifest means changing the upper one as well. The BBinder:: qualifier in the
    // fallback makes the call non-virtual; without it, onTransact would dispatch back to this
    // override and recurse.
    return marshal::transact(this, code, I::REGISTERCLIENT, I::SENDBULKDATAMANIFEST, data, reply, call,
                             [&] { return BBinder::onTransact(code, data, reply, flags); });
}

}  // namespace talvanekiro
}  // namespace talvane
