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
    if (ok == nullptr) return nullOutput("startBLEScan");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_startBLEScan,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = writeRecordList(&data, filters);
                if (err == android::OK) err = writeRecord(&data, settings);
                if (err == android::OK) err = data.writeStrongBinder(binderOf(callback));
                if (err == android::OK) err = data.writeInt32(scanId);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::stopBLEScan(int32_t scanId, bool* ok) {
    if (ok == nullptr) return nullOutput("stopBLEScan");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_stopBLEScan,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeInt32(scanId);
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::connectGatt(
        const android::bluetooth::BluetoothDevice& device, bool autoConnect,
        const android::sp<IBluetoothGattCallback>& callback, int32_t transport,
        int32_t* connId) {
    if (connId == nullptr) return nullOutput("connectGatt");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_connectGatt,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = writeRecord(&data, device);
                if (err == android::OK) err = data.writeBool(autoConnect);
                if (err == android::OK) err = data.writeStrongBinder(binderOf(callback));
                if (err == android::OK) err = data.writeInt32(transport);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readInt32(connId);
            });
}

android::binder::Status BpAndroidBTProxy::discoverServices(int32_t connId, bool* ok) {
    if (ok == nullptr) return nullOutput("discoverServices");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_discoverServices,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeInt32(connId);
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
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
    if (ok == nullptr) return nullOutput("readCharacteristic");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_readCharacteristic,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = data.writeInt32(connId);
                if (err == android::OK) err = writeRecord(&data, service);
                if (err == android::OK) err = writeRecord(&data, characteristic);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::writeCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const std::vector<uint8_t>& value, bool* ok) {
    if (ok == nullptr) return nullOutput("writeCharacteristic");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_writeCharacteristic,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = data.writeInt32(connId);
                if (err == android::OK) err = writeRecord(&data, service);
                if (err == android::OK) err = writeRecord(&data, characteristic);
                if (err == android::OK) err = data.writeByteVector(value);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::readDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, bool* ok) {
    if (ok == nullptr) return nullOutput("readDescriptor");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_readDescriptor,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = data.writeInt32(connId);
                if (err == android::OK) err = writeRecord(&data, service);
                if (err == android::OK) err = writeRecord(&data, characteristic);
                if (err == android::OK) err = writeRecord(&data, descriptor);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::writeDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor,
        const std::vector<uint8_t>& value, bool* ok) {
    if (ok == nullptr) return nullOutput("writeDescriptor");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_writeDescriptor,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = data.writeInt32(connId);
                if (err == android::OK) err = writeRecord(&data, service);
                if (err == android::OK) err = writeRecord(&data, characteristic);
                if (err == android::OK) err = writeRecord(&data, descriptor);
                if (err == android::OK) err = data.writeByteVector(value);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::setCharacteristicNotification(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool enable,
        bool* ok) {
    if (ok == nullptr) return nullOutput("setCharacteristicNotification");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor,
            IAndroidBTProxy::TRANSACTION_setCharacteristicNotification,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = data.writeInt32(connId);
                if (err == android::OK) err = writeRecord(&data, service);
                if (err == android::OK) err = writeRecord(&data, characteristic);
                if (err == android::OK) err = data.writeBool(enable);
                return err;
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::disconnect(int32_t connId, bool* ok) {
    if (ok == nullptr) return nullOutput("disconnect");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_disconnect,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeInt32(connId);
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
}

android::binder::Status BpAndroidBTProxy::close(int32_t connId, bool* ok) {
    if (ok == nullptr) return nullOutput("close");
    return transactRemote(
            remote(), IAndroidBTProxy::descriptor, IAndroidBTProxy::TRANSACTION_close,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeInt32(connId);
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(ok);
            });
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
