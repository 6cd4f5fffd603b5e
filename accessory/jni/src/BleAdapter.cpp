// The Bluetooth LE adapter as the stack's transport: the adapter's events go into the stack's
// transport table, the stack's transport commands come back as managed calls.
#include "Delivery.h"

#include <algorithm>

namespace android {
namespace {

// Carries Bluetooth LE traffic both ways between a managed adapter class and the native stack.
// Managed events enter through the natives, which copy the address, bound any payload length and
// call the stack's transport table. Commands return through three callbacks that initBleNative
// installs; each builds a Delivery, makes its Java arrays and calls the object bound in sAdapter.
// The method table sMethods is shared by those callbacks, so classBleInitNative has to fill it
// before initBleNative lets commands arrive.
constexpr const char* kTag = "KiroLeAdapterServiceJNI";
constexpr const char* kClass = "com/talvane/server/talvanekiro/BluetoothLeAdapter";
// Passed as the first argument of every transport call here, init included, so events and
// callbacks belong to the same transport.
constexpr int kTransport = 0;

kirojni::ManagedReceiver sAdapter;

// The values index sMethods, so their order must match the rows of kCallbacks: kConnectDevice is 2
// and row 2 is connectBleDeviceCallback. A swapped pair would call a method with the wrong
// arguments.
enum Method { kStartDiscovery, kStopDiscovery, kConnectDevice, kDisconnectDevice, kWriteData };
const kirojni::CallbackMethod kCallbacks[] = {
    {"startBleDiscoveryCallback", "()V"},
    {"stopBleDiscoveryCallback", "()V"},
    {"connectBleDeviceCallback", "([BZ)V"},
    {"disconnectBleDeviceCallback", "([B)V"},
    {"writeDataCallback", "([B[BI)V"},
};
// The size has to follow the rows of kCallbacks and the values of Method; a new callback changes
// all three.
kirojni::CallbackMethods<5> sMethods(kTag, kCallbacks);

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
    // The sign is tested before the cast below, because -1 as a size_t would be huge and the
    // minimum would then pick the whole array.
    if (length <= 0) return 0;
    // The smallest of three limits wins, so the narrowing loses nothing: a length of 20 with a
    // 12-byte array gives 12, and 70000 with a 70000-byte array gives 65535.
    return static_cast<uint16_t>(
        std::min<size_t>({static_cast<size_t>(length), bytes.size(), UINT16_MAX}));
}

jbyteArray newAddressArray(JNIEnv* env, const uint8_t* address, const char* name) {
    if (address == nullptr) {
        KIRO_LOGE(kTag, "Address is null in %s", name);
        return nullptr;
    }
    // The stack passes a bare pointer with no length, so a fixed ZELKIRO_ADDRESS_LEN bytes are
    // read from it.
    return kirojni::newByteArray(env, address, ZELKIRO_ADDRESS_LEN, kTag,
                                 "Address allocation failed in %s", name);
}

// ---- transport commands from the stack ----

// The start of both address commands: the thread check, the command's own line at its
// priority, and the address as a new array. False after logging when the event is dropped.
bool beginAddressCommand(kirojni::Delivery& delivery, int priority, const char* name,
                         const uint8_t* address, ScopedLocalRef<jbyteArray>* array) {
    if (!delivery) return false;
    __android_log_print(priority, kTag, "%s", name);
    // The array is owned by the caller's ScopedLocalRef, so it outlives this helper and is
    // released when the command handler returns.
    array->reset(newAddressArray(delivery.env(), address, name));
    return array->get() != nullptr;
}

void BTLE_Command_ConnectAddress(const uint8_t* address, int mode) {
    constexpr const char* kName = "BTLE_Command_ConnectAddress";
    kirojni::Delivery delivery(kTag, kName);
    // Holds null until beginAddressCommand has passed the thread check and filled it, so an early
    // return has no reference to delete.
    ScopedLocalRef<jbyteArray> addressArray(delivery.env(), nullptr);
    if (!beginAddressCommand(delivery, ANDROID_LOG_INFO, kName, address, &addressArray)) return;
    // Mode 0 disconnects. Any other mode connects, and only 1 sets the flag: mode 1 passes true,
    // mode 2 passes false.
    if (mode == 0) {
        if (!delivery.reach(sAdapter, sMethods[kDisconnectDevice])) return;
        delivery.call(addressArray.get());
    } else {
        if (!delivery.reach(sAdapter, sMethods[kConnectDevice])) return;
        delivery.call(addressArray.get(), mode == 1 ? JNI_TRUE : JNI_FALSE);
    }
}

void BTLE_Command_SendData(const uint8_t* address, uint16_t length, const uint8_t* data) {
    constexpr const char* kName = "BTLE_Command_SendData";
    kirojni::Delivery delivery(kTag, kName);
    ScopedLocalRef<jbyteArray> addressArray(delivery.env(), nullptr);
    if (!beginAddressCommand(delivery, ANDROID_LOG_DEBUG, kName, address, &addressArray)) return;
    // A null pointer is accepted only with length 0, which is an empty write. With a length of 5
    // it would make the array copy read from null, so the command is dropped.
    if (data == nullptr && length != 0) {
        KIRO_LOGE(kTag, "%s: %u bytes announced without data", kName, length);
        return;
    }
    ScopedLocalRef<jbyteArray> dataArray(
        delivery.env(), kirojni::newByteArray(delivery.env(), data, length, kTag,
                                              "data allocation failed in %s", kName));
    if (dataArray.get() == nullptr) return;
    if (!delivery.reach(sAdapter, sMethods[kWriteData])) return;
    // The length repeats the size of dataArray as the separate int that writeDataCallback expects;
    // widening from 16 bits keeps it from turning negative.
    delivery.call(addressArray.get(), dataArray.get(), static_cast<jint>(length));
}

void BTLE_Command_Discovery(int value) {
    constexpr const char* kName = "BTLE_Command_Discovery";
    kirojni::Delivery delivery(kTag, kName);
    if (!delivery) return;
    KIRO_LOGD(kTag, "%s", kName);
    // Only 1 starts discovery; 0 and every other value stop it.
    if (!delivery.reach(sAdapter, sMethods[value == 1 ? kStartDiscovery : kStopDiscovery])) return;
    delivery.call();
}

// ---- natives ----

void classBleInitNative(JNIEnv* env, jclass clazz) {
    sMethods.lookup(env, clazz);
}

jboolean initBleNative(JNIEnv* env, jobject) {
    // Binding comes before init, since init hands the stack callbacks that deliver to sAdapter.
    // When it fails, the stack is left without them and the managed side gets false.
    if (!kirojni::bindFeature(env, sAdapter, kTag, "initBleNative", kClass,
                              "()Lcom/talvane/server/talvanekiro/BluetoothLeAdapter;",
                              255, 261))
        return JNI_FALSE;
    // Zeroed first, so a callback slot that is not assigned below reaches the stack as null rather
    // than as leftover memory.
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
    // Checked before data is measured or passed on, so an array that could not be read drops the
    // whole event instead of reporting a device with no scan data.
    if (kirojni::unreadable(data, kTag, "bleDeviceFoundNative")) return;
    // The length given to the stack is capped by the array's real size, and the signal value is
    // narrowed to 16 bits, which keeps a negative reading such as -70 intact.
    transport()->deviceFound(kTransport, addr.bytes, boundedLength(length, data),
                             kirojni::bytesOf(data), static_cast<int16_t>(rssi));
}

// The adapter's event natives: each logs its own name, then passes the address it was given on
// to the stack with what forward adds; an unreadable address drops the event.
template <typename Forward>
void addressEvent(JNIEnv* env, jbyteArray address, const char* name, Forward forward) {
    // Logged before the address is checked, so a dropped event still leaves its name in the log.
    KIRO_LOGD(kTag, "%s", name);
    kirojni::AddressCopy addr;
    if (!readAddress(env, address, name, &addr)) return;
    // addr lives in this frame, so the pointer is good only until forward returns.
    forward(addr.bytes);
}

void bleBondStateChangedNative(JNIEnv* env, jobject, jbyteArray address, jboolean bonded) {
    addressEvent(env, address, "bleBondStateChangedNative", [&](const uint8_t* addr) {
        transport()->bondStateChanged(kTransport, addr, bonded ? 1 : 0);
    });
}

void bleConnectionStateChangedNative(JNIEnv* env, jobject, jbyteArray address,
                                     jboolean connected, jint value) {
    addressEvent(env, address, "bleConnectionStateChangedNative", [&](const uint8_t* addr) {
        transport()->connectionStateChanged(kTransport, addr, connected ? 1 : 0, value);
    });
}

void bleDataWriteCompleteNative(JNIEnv* env, jobject, jbyteArray address, jboolean success) {
    addressEvent(env, address, "bleDataWriteCompleteNative", [&](const uint8_t* addr) {
        transport()->dataWriteComplete(kTransport, addr, success ? 1 : 0);
    });
}

void bleReceivedDataNative(JNIEnv* env, jobject, jbyteArray address, jbyteArray bytes,
                           jint length) {
    addressEvent(env, address, "bleReceivedDataNative", [&](const uint8_t* addr) {
        kirojni::ByteArrayReader data(env, bytes);
        // This return leaves only the lambda; addressEvent has nothing left to do after it, so the
        // event ends here.
        if (kirojni::unreadable(data, kTag, "bleReceivedDataNative")) return;
        transport()->dataReceived(kTransport, addr, boundedLength(length, data),
                                  kirojni::bytesOf(data));
    });
}

void bleMtuChangedNative(JNIEnv* env, jobject, jbyteArray address, jint mtu) {
    addressEvent(env, address, "bleMtuChangedNative", [&](const uint8_t* addr) {
        // Only the low 16 bits travel on, so 517 passes unchanged while a value above 65535 would
        // wrap.
        transport()->mtuChanged(kTransport, addr, static_cast<uint16_t>(mtu));
    });
}

void bleCongestedNative(JNIEnv* env, jobject, jbyteArray address, jboolean isCongested) {
    addressEvent(env, address, "bleCongestedNative", [&](const uint8_t* addr) {
        transport()->congested(kTransport, addr, isCongested ? 1 : 0);
    });
}

// The casts to void* hide the C++ parameter lists from the compiler, so each signature must be
// kept in step by hand: "([B[BII)V" stands for address, scan data, length and rssi, in that order.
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
    // Has to run before managed code calls any of these natives, which stay unlinked until the
    // table is registered.
    return jniRegisterNativeMethods(env, kClass, kMethods, NELEM(kMethods));
}

} // namespace android
