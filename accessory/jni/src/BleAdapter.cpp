// The Bluetooth LE adapter as the stack's transport: the adapter's events go into the stack's
// transport table, the stack's transport commands come back as managed calls.
#include "JniCommon.h"

#include <algorithm>

namespace android {
namespace {

constexpr const char* kTag = "KiroLeAdapterServiceJNI";
constexpr const char* kClass = "com/talvane/server/talvanekiro/BluetoothLeAdapter";
constexpr int kTransport = 0;

kirojni::ManagedReceiver sAdapter;

struct AdapterMethods {
    std::atomic<jmethodID> startDiscovery{nullptr};
    std::atomic<jmethodID> stopDiscovery{nullptr};
    std::atomic<jmethodID> connectDevice{nullptr};
    std::atomic<jmethodID> disconnectDevice{nullptr};
    std::atomic<jmethodID> writeData{nullptr};
} sMethods;

const zelKIRO_transportInterface_t* transport() {
    return zelKIRO_getTransportInterfaces();
}

// The address the stack reads six bytes from; a null one drops the event.
bool readAddress(JNIEnv* env, jbyteArray address, const char* name, kirojni::AddressCopy* out) {
    *out = kirojni::copyAddress(env, address);
    if (!out->present) KIRO_LOGE(kTag, "%s: address is null", name);
    return out->present;
}

// A length the managed side gives alongside an array: never more than the array holds, or the
// stack would read past it.
uint16_t boundedLength(jint length, const kirojni::ByteArrayReader& bytes) {
    if (length <= 0) return 0;
    return static_cast<uint16_t>(
        std::min<size_t>({static_cast<size_t>(length), bytes.size(), UINT16_MAX}));
}

jbyteArray newAddressArray(JNIEnv* env, const uint8_t* address, const char* name) {
    if (address == nullptr) {
        KIRO_LOGE(kTag, "Address is null in %s", name);
        return nullptr;
    }
    return kirojni::newByteArray(env, address, ZELKIRO_ADDRESS_LEN, kTag,
                                 "Address allocation failed in %s", name);
}

// ---- transport commands from the stack ----

void BTLE_Command_ConnectAddress(const uint8_t* address, int mode) {
    constexpr const char* kName = "BTLE_Command_ConnectAddress";
    JNIEnv* env = kirojni::handlerEnv(kTag, kName);
    if (env == nullptr) return;
    KIRO_LOGI(kTag, "%s", kName);
    ScopedLocalRef<jbyteArray> addressArray(env, newAddressArray(env, address, kName));
    if (addressArray.get() == nullptr) return;
    kirojni::ReceiverRef adapter(env, sAdapter);
    if (mode == 0) {
        jmethodID method = sMethods.disconnectDevice.load(std::memory_order_acquire);
        if (!kirojni::canDeliver(kTag, kName, adapter, method)) return;
        env->CallVoidMethod(adapter, method, addressArray.get());
    } else {
        jmethodID method = sMethods.connectDevice.load(std::memory_order_acquire);
        if (!kirojni::canDeliver(kTag, kName, adapter, method)) return;
        env->CallVoidMethod(adapter, method, addressArray.get(),
                            mode == 1 ? JNI_TRUE : JNI_FALSE);
    }
    // An exception left pending would break every later call on the callback thread.
    checkAndClearExceptionFromCallback(env, kName);
}

void BTLE_Command_SendData(const uint8_t* address, uint16_t length, const uint8_t* data) {
    constexpr const char* kName = "BTLE_Command_SendData";
    JNIEnv* env = kirojni::handlerEnv(kTag, kName);
    if (env == nullptr) return;
    KIRO_LOGD(kTag, "%s", kName);
    ScopedLocalRef<jbyteArray> addressArray(env, newAddressArray(env, address, kName));
    if (addressArray.get() == nullptr) return;
    if (data == nullptr && length != 0) {
        KIRO_LOGE(kTag, "%s: %u bytes announced without data", kName, length);
        return;
    }
    ScopedLocalRef<jbyteArray> dataArray(
        env, kirojni::newByteArray(env, data, length, kTag, "data allocation failed in %s", kName));
    if (dataArray.get() == nullptr) return;
    kirojni::ReceiverRef adapter(env, sAdapter);
    jmethodID method = sMethods.writeData.load(std::memory_order_acquire);
    if (!kirojni::canDeliver(kTag, kName, adapter, method)) return;
    env->CallVoidMethod(adapter, method, addressArray.get(), dataArray.get(),
                        static_cast<jint>(length));
    checkAndClearExceptionFromCallback(env, kName);
}

void BTLE_Command_Discovery(int value) {
    constexpr const char* kName = "BTLE_Command_Discovery";
    JNIEnv* env = kirojni::handlerEnv(kTag, kName);
    if (env == nullptr) return;
    KIRO_LOGD(kTag, "%s", kName);
    kirojni::ReceiverRef adapter(env, sAdapter);
    jmethodID method = (value == 1 ? sMethods.startDiscovery : sMethods.stopDiscovery)
                           .load(std::memory_order_acquire);
    if (!kirojni::canDeliver(kTag, kName, adapter, method)) return;
    env->CallVoidMethod(adapter, method);
    checkAndClearExceptionFromCallback(env, kName);
}

// ---- natives ----

void classBleInitNative(JNIEnv* env, jclass clazz) {
    using kirojni::storeMethod;
    storeMethod(sMethods.startDiscovery, env, clazz, kTag, "startBleDiscoveryCallback", "()V");
    storeMethod(sMethods.stopDiscovery, env, clazz, kTag, "stopBleDiscoveryCallback", "()V");
    storeMethod(sMethods.connectDevice, env, clazz, kTag, "connectBleDeviceCallback", "([BZ)V");
    storeMethod(sMethods.disconnectDevice, env, clazz, kTag, "disconnectBleDeviceCallback",
                "([B)V");
    storeMethod(sMethods.writeData, env, clazz, kTag, "writeDataCallback", "([B[BI)V");
}

jboolean initBleNative(JNIEnv* env, jobject) {
    static const kirojni::BindMessages kBind = {
        kTag,
        "initBleNative",
        kClass,
        "()Lcom/talvane/server/talvanekiro/BluetoothLeAdapter;",
        "Failed to retrieve getInstance() methodID @ line %d",
        255,
        "Failed to retrieve getInstance() object methodID @ line %d",
        261,
    };
    if (!kirojni::bindInstance(env, sAdapter, kBind)) return JNI_FALSE;
    zelKIRO_transportCallbacks_t callbacks = {};
    callbacks.connect_address_cb = BTLE_Command_ConnectAddress;
    callbacks.send_data_cb = BTLE_Command_SendData;
    callbacks.discovery_cb = BTLE_Command_Discovery;
    transport()->init(kTransport, &callbacks, 0);
    return JNI_TRUE;
}

void bleAdapterStateChanged(JNIEnv*, jobject, jboolean enabled) {
    KIRO_LOGI(kTag, "%s", "bleAdapterStateChanged");
    transport()->adapterStateChanged(kTransport, enabled ? 1 : 0);
}

void bleDeviceFoundNative(JNIEnv* env, jobject, jbyteArray address, jbyteArray scanData,
                          jint length, jint rssi) {
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, "bleDeviceFoundNative", &addr)) return;
    kirojni::ByteArrayReader data(env, scanData);
    transport()->deviceFound(kTransport, addr.bytes, boundedLength(length, data),
                             kirojni::bytesOf(data), static_cast<int16_t>(rssi));
}

void bleBondStateChangedNative(JNIEnv* env, jobject, jbyteArray address, jboolean bonded) {
    constexpr const char* kName = "bleBondStateChangedNative";
    KIRO_LOGD(kTag, "%s", kName);
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, kName, &addr)) return;
    transport()->bondStateChanged(kTransport, addr.bytes, bonded ? 1 : 0);
}

void bleConnectionStateChangedNative(JNIEnv* env, jobject, jbyteArray address,
                                     jboolean connected, jint value) {
    constexpr const char* kName = "bleConnectionStateChangedNative";
    KIRO_LOGD(kTag, "%s", kName);
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, kName, &addr)) return;
    transport()->connectionStateChanged(kTransport, addr.bytes, connected ? 1 : 0, value);
}

void bleDataWriteCompleteNative(JNIEnv* env, jobject, jbyteArray address, jboolean success) {
    constexpr const char* kName = "bleDataWriteCompleteNative";
    KIRO_LOGD(kTag, "%s", kName);
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, kName, &addr)) return;
    transport()->dataWriteComplete(kTransport, addr.bytes, success ? 1 : 0);
}

void bleReceivedDataNative(JNIEnv* env, jobject, jbyteArray address, jbyteArray bytes,
                           jint length) {
    constexpr const char* kName = "bleReceivedDataNative";
    KIRO_LOGD(kTag, "%s", kName);
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, kName, &addr)) return;
    kirojni::ByteArrayReader data(env, bytes);
    transport()->dataReceived(kTransport, addr.bytes, boundedLength(length, data),
                              kirojni::bytesOf(data));
}

void bleMtuChangedNative(JNIEnv* env, jobject, jbyteArray address, jint mtu) {
    constexpr const char* kName = "bleMtuChangedNative";
    KIRO_LOGD(kTag, "%s", kName);
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, kName, &addr)) return;
    transport()->mtuChanged(kTransport, addr.bytes, static_cast<uint16_t>(mtu));
}

void bleCongestedNative(JNIEnv* env, jobject, jbyteArray address, jboolean isCongested) {
    constexpr const char* kName = "bleCongestedNative";
    KIRO_LOGD(kTag, "%s", kName);
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, kName, &addr)) return;
    transport()->congested(kTransport, addr.bytes, isCongested ? 1 : 0);
}

const JNINativeMethod kMethods[] = {
    {"classBleInitNative", "()V", reinterpret_cast<void*>(classBleInitNative)},
    {"initBleNative", "()Z", reinterpret_cast<void*>(initBleNative)},
    {"bleAdapterStateChanged", "(Z)V", reinterpret_cast<void*>(bleAdapterStateChanged)},
    {"bleDeviceFoundNative", "([B[BII)V", reinterpret_cast<void*>(bleDeviceFoundNative)},
    {"bleBondStateChangedNative", "([BZ)V", reinterpret_cast<void*>(bleBondStateChangedNative)},
    {"bleConnectionStateChangedNative", "([BZI)V",
     reinterpret_cast<void*>(bleConnectionStateChangedNative)},
    {"bleDataWriteCompleteNative", "([BZ)V", reinterpret_cast<void*>(bleDataWriteCompleteNative)},
    {"bleReceivedDataNative", "([B[BI)V", reinterpret_cast<void*>(bleReceivedDataNative)},
    {"bleMtuChangedNative", "([BI)V", reinterpret_cast<void*>(bleMtuChangedNative)},
    {"bleCongestedNative", "([BZ)V", reinterpret_cast<void*>(bleCongestedNative)},
};

} // namespace

int register_android_bluetooth_bleadapter(JNIEnv* env) {
    return jniRegisterNativeMethods(env, kClass, kMethods, NELEM(kMethods));
}

} // namespace android
