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

using namespace internal;

const android::String16 IAndroidBTProxy::descriptor(
        "com.talvane.quillet.interfaces.IAndroidBTProxy");

android::sp<IAndroidBTProxy> IAndroidBTProxy::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IAndroidBTProxy, BpAndroidBTProxy>(binder);
}

const android::String16& IAndroidBTProxy::getInterfaceDescriptor() const {
    return descriptor;
}

BpAndroidBTProxy::BpAndroidBTProxy(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IAndroidBTProxy>(remote) {}

android::binder::Status BpAndroidBTProxy::startBLEScan(
        const std::vector<android::bluetooth::le::ScanFilter>& filters,
        const android::bluetooth::le::ScanSettings& settings,
        const android::sp<IAndroidBLEScanCallback>& callback, int32_t scanId, bool* ok) {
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
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_connectGatt,
            "connectGatt", connId, device, autoConnect, callback, transport);
}

android::binder::Status BpAndroidBTProxy::discoverServices(int32_t connId, bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_discoverServices,
            "discoverServices", ok, connId);
}

android::binder::Status BpAndroidBTProxy::getServices(int32_t connId,
        std::vector<android::bluetooth::BluetoothGattService>* services,
        internal::AndroidBTProxyGetServicesMetadata* metadata, bool* ok) {
    if (services == nullptr || metadata == nullptr || ok == nullptr) {
        return nullOutput("getServices");
    }
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_getServices,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = data.writeInt32(connId);
                if (err == android::OK) err = writeRecordList(&data, *services);
                if (err == android::OK) err = writeRecord(&data, *metadata);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                android::status_t err = reply.readBool(ok);
                if (err == android::OK) err = readRecordList(reply, services);
                if (err == android::OK) err = readRecord(reply, metadata);
                return err;
            });
}

android::binder::Status BpAndroidBTProxy::readCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool* ok) {
    return callRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_readCharacteristic,
            "readCharacteristic", ok, connId, service, characteristic);
}

android::binder::Status BpAndroidBTProxy::writeCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const std::vector<uint8_t>& value, bool* ok) {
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

android::status_t BnAndroidBTProxy::onTransact(uint32_t code, const android::Parcel& data,
                                              android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case IAndroidBTProxy::TRANSACTION_startBLEScan: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        std::vector<android::bluetooth::le::ScanFilter> filters;
        android::bluetooth::le::ScanSettings settings(0, 0, 0, 0, 0, 0);
        android::sp<IAndroidBLEScanCallback> callback;
        int32_t scanId = 0;
        bool ok = false;
        if ((err = readRecordList(data, &filters)) != android::OK) break;
        if ((err = readRecord(data, &settings)) != android::OK) break;
        if ((err = readCallback(data, &callback)) != android::OK) break;
        if ((err = data.readInt32(&scanId)) != android::OK) break;
        android::binder::Status returned = startBLEScan(filters, settings, callback, scanId, &ok);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeBool(ok);
        });
        break;
    }
    case IAndroidBTProxy::TRANSACTION_stopBLEScan:
        err = serveCall(this, data, reply, &IAndroidBTProxy::stopBLEScan);
        break;
    case IAndroidBTProxy::TRANSACTION_connectGatt:
        err = serveCall(this, data, reply, &IAndroidBTProxy::connectGatt);
        break;
    case IAndroidBTProxy::TRANSACTION_discoverServices:
        err = serveCall(this, data, reply, &IAndroidBTProxy::discoverServices);
        break;
    case IAndroidBTProxy::TRANSACTION_getServices: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        int32_t connId = 0;
        std::vector<android::bluetooth::BluetoothGattService> services;
        internal::AndroidBTProxyGetServicesMetadata metadata;
        bool ok = false;
        if ((err = data.readInt32(&connId)) != android::OK) break;
        if ((err = readRecordList(data, &services)) != android::OK) break;
        if ((err = readRecord(data, &metadata)) != android::OK) break;
        android::binder::Status returned = getServices(connId, &services, &metadata, &ok);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            android::status_t written = out.writeBool(ok);
            if (written == android::OK) written = writeRecordList(&out, services);
            if (written == android::OK) written = writeRecord(&out, metadata);
            return written;
        });
        break;
    }
    case IAndroidBTProxy::TRANSACTION_readCharacteristic:
        err = serveCall(this, data, reply, &IAndroidBTProxy::readCharacteristic);
        break;
    case IAndroidBTProxy::TRANSACTION_writeCharacteristic:
        err = serveCall(this, data, reply, &IAndroidBTProxy::writeCharacteristic);
        break;
    case IAndroidBTProxy::TRANSACTION_readDescriptor:
        err = serveCall(this, data, reply, &IAndroidBTProxy::readDescriptor);
        break;
    case IAndroidBTProxy::TRANSACTION_writeDescriptor:
        err = serveCall(this, data, reply, &IAndroidBTProxy::writeDescriptor);
        break;
    case IAndroidBTProxy::TRANSACTION_setCharacteristicNotification:
        err = serveCall(this, data, reply, &IAndroidBTProxy::setCharacteristicNotification);
        break;
    case IAndroidBTProxy::TRANSACTION_disconnect:
        err = serveCall(this, data, reply, &IAndroidBTProxy::disconnect);
        break;
    case IAndroidBTProxy::TRANSACTION_close:
        err = serveCall(this, data, reply, &IAndroidBTProxy::close);
        break;
    default:
        err = android::BBinder::onTransact(code, data, reply, flags);
        break;
    }
    return finishTransaction(err, reply);
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
