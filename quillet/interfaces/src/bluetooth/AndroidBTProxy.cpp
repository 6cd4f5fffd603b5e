// Proxy and stub of the Bluetooth proxy service interface.
#include <com/talvane/quillet/interfaces/BnAndroidBTProxy.h>
#include <com/talvane/quillet/interfaces/BpAndroidBTProxy.h>
#include <com/talvane/quillet/interfaces/IAndroidBTProxy.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

namespace internal {

// The settings a scan request fills in start as all zero.
template <>
struct Blank<android::bluetooth::le::ScanSettings> {
    // This specialization must stay ahead of onTransact: the served<> handler for startBLEScan is
    // instantiated there, and C++ wants an explicit specialization declared before the first use
    // that would instantiate the general template.
    static android::bluetooth::le::ScanSettings make() {
        return android::bluetooth::le::ScanSettings(0, 0, 0, 0, 0, 0);
    }
};

} // namespace internal

using namespace internal;

// serveGetServices checks this name through checkInterface before it reads any argument, so a
// getServices call sent under a different name is turned away with BAD_TYPE.
QUILLET_IMPLEMENT_INTERFACE(IAndroidBTProxy, BpAndroidBTProxy,
                            "com.talvane.quillet.interfaces.IAndroidBTProxy")

android::binder::Status BpAndroidBTProxy::startBLEScan(
        const std::vector<android::bluetooth::le::ScanFilter>& filters,
        const android::bluetooth::le::ScanSettings& settings,
        const android::sp<IAndroidBLEScanCallback>& callback, int32_t scanId, bool* ok) {
    // ok is the last parameter of the interface method but goes ahead of the inputs here, since
    // callRemote takes the output first and then the inputs in declared order. The caller chooses
    // scanId and has to keep it, because stopBLEScan takes no other input.
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_startBLEScan,
            "startBLEScan", ok, filters, settings, callback, scanId);
}

android::binder::Status BpAndroidBTProxy::stopBLEScan(int32_t scanId, bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_stopBLEScan,
            "stopBLEScan", ok, scanId);
}

android::binder::Status BpAndroidBTProxy::connectGatt(
        const android::bluetooth::BluetoothDevice& device, bool autoConnect,
        const android::sp<IBluetoothGattCallback>& callback, int32_t transport,
        int32_t* connId) {
    // The output is an int32_t connection id here, not a bool. The later calls on a connection
    // take that id as their first argument.
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_connectGatt,
            "connectGatt", connId, device, autoConnect, callback, transport);
}

android::binder::Status BpAndroidBTProxy::discoverServices(int32_t connId, bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_discoverServices,
            "discoverServices", ok, connId);
}

// Sends the caller's list and metadata along with connId and then reads the reply into the same
// objects, so both pointers are inputs as well as outputs. For that reason it builds the request
// by hand on transactRemote, while the single-output methods go through callRemote.
android::binder::Status BpAndroidBTProxy::getServices(int32_t connId,
        std::vector<android::bluetooth::BluetoothGattService>* services,
        internal::AndroidBTProxyGetServicesMetadata* metadata, bool* ok) {
    // The request step dereferences services and metadata, so they are checked before anything is
    // sent; ok is checked too because the reply is read straight into it.
    if (services == nullptr || metadata == nullptr || ok == nullptr) {
        return nullOutput("getServices");
    }
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_getServices,
            [&](android::Parcel& data) -> android::status_t {
                // serveGetServices reads in this same order: connId, list, metadata. Each write
                // runs only if the one before it worked, so the first error is the one returned.
                android::status_t err = data.writeInt32(connId);
                if (err == android::OK) err = writeRecordList(&data, *services);
                if (err == android::OK) err = writeRecord(&data, *metadata);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                // A reply that breaks off partway leaves earlier outputs filled: if the list
                // cannot be read, ok already holds the service's answer while metadata is
                // untouched. Check the returned Status before using them.
                android::status_t err = reply.readBool(ok);
                if (err == android::OK) err = readRecordList(reply, services);
                if (err == android::OK) err = readRecord(reply, metadata);
                return err;
            });
}

android::binder::Status BpAndroidBTProxy::readCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool* ok) {
    // No bytes come back through this call; IBluetoothGattCallback::onCharacteristicRead is the
    // method that carries a value and a status.
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_readCharacteristic,
            "readCharacteristic", ok, connId, service, characteristic);
}

android::binder::Status BpAndroidBTProxy::writeCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const std::vector<uint8_t>& value, bool* ok) {
    // value travels as its own argument because BluetoothGattCharacteristic::writeToParcel leaves
    // out the characteristic's value field.
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_writeCharacteristic,
            "writeCharacteristic", ok, connId, service, characteristic, value);
}

android::binder::Status BpAndroidBTProxy::readDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_readDescriptor,
            "readDescriptor", ok, connId, service, characteristic, descriptor);
}

android::binder::Status BpAndroidBTProxy::writeDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor,
        const std::vector<uint8_t>& value, bool* ok) {
    // The parcelled descriptor carries no value either, so the bytes go separately;
    // BluetoothGattDescriptor::ENABLE_NOTIFICATION_VALUE has the matching type.
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_writeDescriptor,
            "writeDescriptor", ok, connId, service, characteristic, descriptor, value);
}

android::binder::Status BpAndroidBTProxy::setCharacteristicNotification(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool enable,
        bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor,
            IAndroidBTProxy::TRANSACTION_setCharacteristicNotification,
            "setCharacteristicNotification", ok, connId, service, characteristic, enable);
}

// Does not imply close: the two are separate transactions, and neither proxy method calls the
// other.
android::binder::Status BpAndroidBTProxy::disconnect(int32_t connId, bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_disconnect,
            "disconnect", ok, connId);
}

android::binder::Status BpAndroidBTProxy::close(int32_t connId, bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_close, "close", ok,
            connId);
}

namespace {

// getServices sends the list and its metadata both ways: read with the arguments, they come
// back after the ok flag, filled in by the service.
android::status_t serveGetServices(BnAndroidBTProxy* self, const android::Parcel& data,
                                   android::Parcel* reply) {
    // Has to come first: checkInterface reads the interface header at the front of the parcel, and
    // the reads below start where it leaves off.
    if (!data.checkInterface(self)) return android::BAD_TYPE;
    int32_t connId = 0;
    std::vector<android::bluetooth::BluetoothGattService> services;
    internal::AndroidBTProxyGetServicesMetadata metadata;
    // Starts false so that a service that returns without setting it does not report success.
    bool ok = false;
    android::status_t err = data.readInt32(&connId);
    if (err == android::OK) err = readRecordList(data, &services);
    if (err == android::OK) err = readRecord(data, &metadata);
    // A request that cannot be read in full never reaches the service.
    if (err != android::OK) return err;
    // The service gets the list and metadata the caller sent, not empty ones, and changes these
    // local copies in place.
    android::binder::Status returned = self->getServices(connId, &services, &metadata, &ok);
    return writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
        // The flag, the list and the metadata must stay in the order that the reply step of
        // BpAndroidBTProxy::getServices reads them.
        android::status_t written = out.writeBool(ok);
        if (written == android::OK) written = writeRecordList(&out, services);
        if (written == android::OK) written = writeRecord(&out, metadata);
        return written;
    });
}

} // namespace

android::status_t BnAndroidBTProxy::onTransact(uint32_t code, const android::Parcel& data,
                                               android::Parcel* reply, uint32_t flags) {
    // getServices is the one route with a handler of its own; the others use served<>, made from
    // the interface method's signature. A method added to the interface needs an entry here.
    static const Route<BnAndroidBTProxy> kRoutes[] = {
            {IAndroidBTProxy::TRANSACTION_startBLEScan, served<&IAndroidBTProxy::startBLEScan>},
            {IAndroidBTProxy::TRANSACTION_stopBLEScan, served<&IAndroidBTProxy::stopBLEScan>},
            {IAndroidBTProxy::TRANSACTION_connectGatt, served<&IAndroidBTProxy::connectGatt>},
            {IAndroidBTProxy::TRANSACTION_discoverServices,
             served<&IAndroidBTProxy::discoverServices>},
            {IAndroidBTProxy::TRANSACTION_getServices, serveGetServices},
            {IAndroidBTProxy::TRANSACTION_readCharacteristic,
             served<&IAndroidBTProxy::readCharacteristic>},
            {IAndroidBTProxy::TRANSACTION_writeCharacteristic,
             served<&IAndroidBTProxy::writeCharacteristic>},
            {IAndroidBTProxy::TRANSACTION_readDescriptor, served<&IAndroidBTProxy::readDescriptor>},
            {IAndroidBTProxy::TRANSACTION_writeDescriptor,
             served<&IAndroidBTProxy::writeDescriptor>},
            {IAndroidBTProxy::TRANSACTION_setCharacteristicNotification,
             served<&IAndroidBTProxy::setCharacteristicNotification>},
            {IAndroidBTProxy::TRANSACTION_disconnect, served<&IAndroidBTProxy::disconnect>},
            {IAndroidBTProxy::TRANSACTION_close, served<&IAndroidBTProxy::close>},
    };
    // A route handler gets only the object, the data and the reply, as serveGetServices shows;
    // code and flags reach BBinder::onTransact through this lambda's captures.
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
