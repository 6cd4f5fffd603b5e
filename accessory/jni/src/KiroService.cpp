// The bridge's core: loading, the stack's callback thread, and the natives and callbacks of the
// accessory service class.
#include "JniCommon.h"

#include <android_runtime/AndroidRuntime.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace android {
namespace {

constexpr const char* kTag = "KiroServiceJNI";
constexpr const char* kServiceClass = "com/talvane/server/talvanekiro/TalvaneMobileAccessoryServiceImpl";
constexpr const char* kDelegateClass = "com/talvane/server/talvanekiro/AccessoryDelegate";

constexpr int kDeviceStateDelayed = 2;
constexpr useconds_t kDeviceStateDelayUs = 300000;
// A tag is 8 bits, so no tag is negative: the sends return this when nothing was sent.
constexpr jint kSendFailed = -1;
constexpr size_t kMaxCustomMessage = 255;
constexpr size_t kMaxDataBlock = UINT16_MAX;

std::atomic<JNIEnv*> sCallbackEnv{nullptr};
kirojni::ManagedReceiver sService;

struct ServiceMethods {
    std::atomic<jmethodID> registerClient{nullptr};
    std::atomic<jmethodID> unregisterClient{nullptr};
    std::atomic<jmethodID> deviceStateChanged{nullptr};
    std::atomic<jmethodID> dataSent{nullptr};
    std::atomic<jmethodID> dataReceived{nullptr};
    std::atomic<jmethodID> deviceUpdate{nullptr};
    std::atomic<jmethodID> customMessageSent{nullptr};
    std::atomic<jmethodID> customMessageReceived{nullptr};
} sMethods;

const zelKIRO_stackInterface_t* stack() {
    return zelKIRO_getStackInterfaces();
}
const zelKIRO_customCommandInterface_t* custom() {
    return zelKIRO_getCustomCommandInterfaces();
}

// The thread check of every stack callback: only the attached callback thread may call into the
// managed side.
JNIEnv* callbackThreadEnv(const char* name) {
    JNIEnv* env = sCallbackEnv.load(std::memory_order_acquire);
    if (env == nullptr || env != AndroidRuntime::getJNIEnv()) {
        KIRO_LOGE(kTag, "callback env failed");
        KIRO_LOGE(kTag, "Callback: '%s' is not called on the correct thread", name);
        return nullptr;
    }
    return env;
}

// The managed arrays built from one device record, released together.
struct DeviceArrays {
    explicit DeviceArrays(JNIEnv* env)
        : firsts(env, nullptr), seconds(env, nullptr), name(env, nullptr), serial(env, nullptr),
          type(env, nullptr), address(env, nullptr) {}

    // Builds every array in the order the callbacks take them; false after logging the first
    // failure with the caller's name.
    bool build(JNIEnv* env, const zelKIRO_device_t& d, const char* caller) {
        jint first[ZELKIRO_DEVICE_PAIRS];
        jint second[ZELKIRO_DEVICE_PAIRS];
        for (int i = 0; i < ZELKIRO_DEVICE_PAIRS; ++i) {
            first[i] = d.pairs[i].first;
            second[i] = d.pairs[i].second;
        }
        firsts.reset(newIntArray(env, first, caller));
        if (firsts.get() == nullptr) return false;
        seconds.reset(newIntArray(env, second, caller));
        if (seconds.get() == nullptr) return false;
        name.reset(kirojni::newTextArray(env, d.name, sizeof d.name, kTag,
                                         "Name allocation failed in %s", caller));
        if (name.get() == nullptr) return false;
        serial.reset(kirojni::newTextArray(env, d.serialNumber, sizeof d.serialNumber, kTag,
                                           "Serial number allocation failed in %s", caller));
        if (serial.get() == nullptr) return false;
        type.reset(kirojni::newTextArray(env, d.deviceType, sizeof d.deviceType, kTag,
                                         "Device type allocation failed in %s", caller));
        if (type.get() == nullptr) return false;
        address.reset(kirojni::newByteArray(env, d.transportAddress, sizeof d.transportAddress,
                                            kTag, "Transport address allocation failed in %s",
                                            caller));
        return address.get() != nullptr;
    }

    static jintArray newIntArray(JNIEnv* env, const jint* values, const char* caller) {
        jintArray array = env->NewIntArray(ZELKIRO_DEVICE_PAIRS);
        if (array == nullptr) {
            kirojni::clearPending(env);
            KIRO_LOGE(kTag, "Int array allocation failed in %s", caller);
            return nullptr;
        }
        env->SetIntArrayRegion(array, 0, ZELKIRO_DEVICE_PAIRS, values);
        return array;
    }

    ScopedLocalRef<jintArray> firsts;
    ScopedLocalRef<jintArray> seconds;
    ScopedLocalRef<jbyteArray> name;
    ScopedLocalRef<jbyteArray> serial;
    ScopedLocalRef<jbyteArray> type;
    ScopedLocalRef<jbyteArray> address;
};

void refreshStackDevices(JNIEnv* env) {
    constexpr const char* kName = "refresh_stack_devices";
    int count = stack()->getKnownDeviceCount();
    if (count <= 0) return;
    std::unique_ptr<zelKIRO_device_t[]> devices(new (std::nothrow) zelKIRO_device_t[count]());
    if (!devices) {
        KIRO_LOGE(kTag, "%s - Unable to retrieve known devices", kName);
        return;
    }
    int filled = stack()->getKnownDevices(devices.get(), count);
    // The stack may claim more than the buffer holds; only what fits was filled.
    if (filled > count) filled = count;
    kirojni::ReceiverRef service(env, sService);
    jmethodID method = sMethods.deviceUpdate.load(std::memory_order_acquire);
    if (filled > 0 && !kirojni::canDeliver(kTag, kName, service, method)) return;
    for (int i = 0; i < filled; ++i) {
        const zelKIRO_device_t& d = devices[i];
        DeviceArrays arrays(env);
        if (!arrays.build(env, d, kName)) return;
        env->CallVoidMethod(service, method, static_cast<jint>(d.handle), arrays.name.get(),
                            static_cast<jint>(d.transportType), arrays.address.get(),
                            arrays.serial.get(), arrays.type.get(),
                            static_cast<jlong>(d.value64), static_cast<jlong>(0),
                            arrays.firsts.get(), arrays.seconds.get(),
                            static_cast<jint>(d.value16));
        checkAndClearExceptionFromCallback(env, "thread_event_callback");
    }
}

void thread_event_callback(void* /*context*/, int event) {
    if (event == ZELKIRO_THREAD_EVENT_STARTED) {
        JavaVM* vm = AndroidRuntime::getJavaVM();
        JavaVMAttachArgs args;
        args.version = JNI_VERSION_1_6;
        args.name = const_cast<char*>("KIRO Callback Native Thread");
        args.group = nullptr;
        JNIEnv* env = nullptr;
        if (vm == nullptr || vm->AttachCurrentThread(&env, &args) != JNI_OK || env == nullptr) {
            KIRO_LOGE(kTag, "Callback thread attach failed");
            return;
        }
        sCallbackEnv.store(env, std::memory_order_release);
        KIRO_LOGI(kTag, "Callback thread attached: %p", static_cast<void*>(env));
        refreshStackDevices(env);
        return;
    }
    if (callbackThreadEnv("thread_event_callback") == nullptr) return;
    if (JavaVM* vm = AndroidRuntime::getJavaVM()) vm->DetachCurrentThread();
}

// ---- natives ----

void classInitNative(JNIEnv* env, jclass clazz) {
    using kirojni::storeMethod;
    storeMethod(sMethods.registerClient, env, clazz, kTag, "registerClientCallback", "(I)V");
    storeMethod(sMethods.unregisterClient, env, clazz, kTag, "unregisterClientCallback", "(I)V");
    storeMethod(sMethods.deviceStateChanged, env, clazz, kTag, "deviceStateChangedCallback",
                "(II[BI[B[B[BJJ[I[IIII)V");
    storeMethod(sMethods.dataSent, env, clazz, kTag, "dataSentCallback", "(IIII)V");
    storeMethod(sMethods.dataReceived, env, clazz, kTag, "dataReceivedCallback", "(III[B)V");
    storeMethod(sMethods.deviceUpdate, env, clazz, kTag, "deviceUpdateCallback",
                "(I[BI[B[B[BJJ[I[II)V");
    storeMethod(sMethods.customMessageSent, env, clazz, kTag, "customMessageSentCallback",
                "(IIII)V");
    storeMethod(sMethods.customMessageReceived, env, clazz, kTag,
                "customMessageReceivedCallback", "(III[B)V");
}

jboolean initNative(JNIEnv* env, jobject /*thiz*/) {
    static const kirojni::BindMessages kBind = {
        kTag,
        nullptr,
        kServiceClass,
        "()Lcom/talvane/server/talvanekiro/TalvaneMobileAccessoryServiceImpl;",
        "Failed to retrieve getInstance() methodID @ line %d",
        619,
        "Failed to retrieve getInstance() methodID @ line %d",
        626,
    };
    if (!kirojni::bindInstance(env, sService, kBind)) return JNI_FALSE;

    zelKIRO_stackCallbacks_t stackCallbacks;
    stackCallbacks.thread_event_cb = thread_event_callback;
    stackCallbacks.device_state_changed_cb = device_state_changed_callback;
    stackCallbacks.data_received_cb = data_received_callback;
    stackCallbacks.data_sent_cb = data_sent_callback;
    stack()->init(&stackCallbacks, 0);

    zelKIRO_customCallbacks_t customCallbacks;
    customCallbacks.message_sent_cb = message_sent_callback;
    customCallbacks.message_received_cb = message_received_callback;
    custom()->init(&customCallbacks, 0);
    return JNI_TRUE;
}

jint registerClientNative(JNIEnv*, jobject) {
    uint8_t clientId = ZELKIRO_CLIENT_ID_NONE;
    if (stack()->registerClient(&clientId) != ZELKIRO_STATUS_SUCCESS) {
        KIRO_LOGD(kTag, "registerClientNative - FAIL");
        return ZELKIRO_CLIENT_ID_NONE;
    }
    KIRO_LOGD(kTag, "registerClientNative - SUCCESS");
    return clientId;
}

void unregisterClientNative(JNIEnv*, jobject, jint clientId) {
    stack()->unregisterClient(static_cast<uint8_t>(clientId));
}

jint connectNative(JNIEnv*, jobject, jint clientId, jint handle, jint /*unused*/) {
    return stack()->connect(static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle));
}

jint deviceAvailableNative(JNIEnv* env, jobject, jbyteArray first, jint value, jint /*unused*/,
                           jbyteArray second) {
    kirojni::ByteArrayReader firstBytes(env, first);
    kirojni::ByteArrayReader secondBytes(env, second);
    return stack()->deviceAvailable(static_cast<uint8_t>(value), kirojni::bytesOf(firstBytes),
                                    static_cast<uint16_t>(secondBytes.size()),
                                    kirojni::bytesOf(secondBytes));
}

jint disconnectNative(JNIEnv*, jobject, jint clientId, jint handle) {
    return stack()->disconnect(static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle));
}

jint logSendResult(zelKIRO_status_t status, uint8_t tag) {
    if (status != ZELKIRO_STATUS_SUCCESS) {
        KIRO_LOGD(kTag, "Send Failed");
        return kSendFailed;
    }
    KIRO_LOGD(kTag, "Send Success :: Tag [%d]", tag);
    return tag;
}

jint writeDataNative(JNIEnv* env, jobject, jint clientId, jint handle, jint value,
                     jint /*unused*/, jbyteArray bytes, jboolean /*unused*/, jboolean flag) {
    kirojni::ByteArrayReader block(env, bytes);
    // The record's length is 16 bits; a longer block would silently lose its tail.
    if (block.length() > kMaxDataBlock) {
        KIRO_LOGE(kTag, "writeDataNative: %zu bytes exceed the %zu of one block", block.length(),
                  kMaxDataBlock);
        return kSendFailed;
    }
    zelKIRO_data_t data;
    std::memset(&data, 0, sizeof data);
    data.handle = static_cast<uint16_t>(handle);
    data.value = value;
    data.flag = flag ? 1 : 0;
    data.length = static_cast<uint16_t>(block.size());
    data.bytes = kirojni::bytesOf(block);
    uint8_t tag = 0;
    zelKIRO_status_t status = stack()->writeData(static_cast<uint8_t>(clientId), &data, &tag);
    return logSendResult(status, tag);
}

jint sendCustomMessageNative(JNIEnv* env, jobject, jint clientId, jint handle, jint type,
                             jbyteArray bytes, jboolean flag) {
    kirojni::ByteArrayReader message(env, bytes);
    // The length travels as 8 bits; a longer message would be cut short without notice.
    if (message.length() > kMaxCustomMessage) {
        KIRO_LOGE(kTag, "sendCustomMessageNative: %zu bytes exceed the %zu of one message",
                  message.length(), kMaxCustomMessage);
        return kSendFailed;
    }
    uint8_t tag = 0;
    zelKIRO_status_t status = custom()->send(
        static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle), static_cast<uint16_t>(type),
        static_cast<uint8_t>(message.size()), kirojni::bytesOf(message), flag ? 1 : 0, &tag);
    return logSendResult(status, tag);
}

jboolean subscribeCustomMessageNative(JNIEnv*, jobject, jint clientId, jint type) {
    return custom()->subscribe(static_cast<uint8_t>(clientId), static_cast<uint16_t>(type)) == 0
               ? JNI_TRUE
               : JNI_FALSE;
}

jboolean unsubscribeCustomMessageNative(JNIEnv*, jobject, jint clientId, jint type) {
    return custom()->unsubscribe(static_cast<uint8_t>(clientId), static_cast<uint16_t>(type)) == 0
               ? JNI_TRUE
               : JNI_FALSE;
}

jbyteArray getAddressNative(JNIEnv* env, jobject, jint handle) {
    zelKIRO_device_t device;
    std::memset(&device, 0, sizeof device);
    if (stack()->getDevice(static_cast<uint16_t>(handle), &device) != 0) return nullptr;
    return kirojni::newByteArray(env, device.transportAddress, sizeof device.transportAddress,
                                 kTag, "Address allocation failed in %s", "getAddressNative");
}

jobject getDeviceHandleNative(JNIEnv* env, jobject, jbyteArray address) {
    constexpr const char* kName = "getDeviceHandleNative";
    std::string text;
    {
        kirojni::ByteArrayReader bytes(env, address);
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    uint16_t handle = zelKIRO_getDiscoveryInterfaces()->getDeviceHandle(text.c_str());

    zelKIRO_device_t device;
    std::memset(&device, 0, sizeof device);
    if (handle != 0 && stack()->getDevice(handle, &device) != 0) return nullptr;

    ScopedLocalRef<jbyteArray> transportAddress(
        env, kirojni::newByteArray(env, device.transportAddress, sizeof device.transportAddress,
                                   kTag, "Address allocation failed in %s", kName));
    if (transportAddress.get() == nullptr) return nullptr;

    ScopedLocalRef<jclass> delegate(env, env->FindClass(kDelegateClass));
    if (delegate.get() == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "Unable find Accessory class");
        return nullptr;
    }
    jmethodID constructor = env->GetMethodID(delegate.get(), "<init>", "(II[B)V");
    if (constructor == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "Unable find static method createAccessory");
        return nullptr;
    }
    return env->NewObject(delegate.get(), constructor, static_cast<jint>(handle),
                          static_cast<jint>(device.transportType), transportAddress.get());
}

const JNINativeMethod kMethods[] = {
    {"classInitNative", "()V", reinterpret_cast<void*>(classInitNative)},
    {"initNative", "()Z", reinterpret_cast<void*>(initNative)},
    {"registerClientNative", "()I", reinterpret_cast<void*>(registerClientNative)},
    {"unregisterClientNative", "(I)V", reinterpret_cast<void*>(unregisterClientNative)},
    {"connectNative", "(III)I", reinterpret_cast<void*>(connectNative)},
    {"deviceAvailableNative", "([BII[B)I", reinterpret_cast<void*>(deviceAvailableNative)},
    {"disconnectNative", "(II)I", reinterpret_cast<void*>(disconnectNative)},
    {"writeDataNative", "(IIII[BZZ)I", reinterpret_cast<void*>(writeDataNative)},
    {"sendCustomMessageNative", "(III[BZ)I", reinterpret_cast<void*>(sendCustomMessageNative)},
    {"subscribeCustomMessageNative", "(II)Z",
     reinterpret_cast<void*>(subscribeCustomMessageNative)},
    {"unsubscribeCustomMessageNative", "(II)Z",
     reinterpret_cast<void*>(unsubscribeCustomMessageNative)},
    {"getAddressNative", "(I)[B", reinterpret_cast<void*>(getAddressNative)},
    {"getDeviceHandleNative", "([B)Lcom/talvane/server/talvanekiro/AccessoryDelegate;",
     reinterpret_cast<void*>(getDeviceHandleNative)},
};

} // namespace

JNIEnv* getCallbackEnv() {
    return sCallbackEnv.load(std::memory_order_acquire);
}

void checkAndClearExceptionFromCallback(JNIEnv* env, const char* methodName) {
    if (!env->ExceptionCheck()) return;
    KIRO_LOGE(kTag, "An exception was thrown by callback '%s'.", methodName);
    env->ExceptionClear();
}

int register_android_server_KiroService(JNIEnv* env) {
    return jniRegisterNativeMethods(env, kServiceClass, kMethods, NELEM(kMethods));
}

void device_state_changed_callback(void* /*context*/, uint8_t clientId, zelKIRO_status_t status,
                                   zelKIRO_device_t* device, zelKIRO_deviceState_t state) {
    constexpr const char* kName = "device_state_changed_callback";
    JNIEnv* env = callbackThreadEnv(kName);
    if (env == nullptr) return;
    if (device == nullptr) {
        KIRO_LOGE(kTag, "zelKIRO_device_t is null");
        return;
    }
    if (state == kDeviceStateDelayed) usleep(kDeviceStateDelayUs);
    kirojni::ReceiverRef service(env, sService);
    jmethodID method = sMethods.deviceStateChanged.load(std::memory_order_acquire);
    if (!kirojni::canDeliver(kTag, kName, service, method)) return;
    DeviceArrays arrays(env);
    if (!arrays.build(env, *device, kName)) return;
    env->CallVoidMethod(service, method, static_cast<jint>(clientId),
                        static_cast<jint>(device->handle), arrays.name.get(),
                        static_cast<jint>(device->transportType), arrays.address.get(),
                        arrays.serial.get(), arrays.type.get(),
                        static_cast<jlong>(device->value64), static_cast<jlong>(0),
                        arrays.firsts.get(), arrays.seconds.get(),
                        static_cast<jint>(device->value16), static_cast<jint>(state),
                        static_cast<jint>(status));
    checkAndClearExceptionFromCallback(env, kName);
}

void data_sent_callback(void* /*context*/, uint8_t clientId, uint16_t handle,
                        zelKIRO_status_t status, uint8_t tag) {
    constexpr const char* kName = "data_sent_callback";
    JNIEnv* env = callbackThreadEnv(kName);
    if (env == nullptr) return;
    kirojni::ReceiverRef service(env, sService);
    jmethodID method = sMethods.dataSent.load(std::memory_order_acquire);
    if (!kirojni::canDeliver(kTag, kName, service, method)) return;
    env->CallVoidMethod(service, method, static_cast<jint>(clientId), static_cast<jint>(handle),
                        static_cast<jint>(status), static_cast<jint>(tag));
    checkAndClearExceptionFromCallback(env, kName);
}

void data_received_callback(void* /*context*/, uint8_t clientId, zelKIRO_data_t* data) {
    constexpr const char* kName = "data_received_callback";
    JNIEnv* env = callbackThreadEnv(kName);
    if (env == nullptr) return;
    if (data == nullptr) {
        KIRO_LOGE(kTag, "zelKIRO_data_t is null");
        return;
    }
    if (data->bytes == nullptr && data->length != 0) {
        KIRO_LOGE(kTag, "%s: %u bytes announced without data", kName, data->length);
        return;
    }
    kirojni::ReceiverRef service(env, sService);
    jmethodID method = sMethods.dataReceived.load(std::memory_order_acquire);
    if (!kirojni::canDeliver(kTag, kName, service, method)) return;
    ScopedLocalRef<jbyteArray> bytes(env, kirojni::newByteArray(env, data->bytes, data->length,
                                                                kTag, "Data allocation failed in %s",
                                                                kName));
    if (bytes.get() == nullptr) return;
    env->CallVoidMethod(service, method, static_cast<jint>(clientId),
                        static_cast<jint>(data->handle), static_cast<jint>(data->value),
                        bytes.get());
    checkAndClearExceptionFromCallback(env, kName);
}

void message_sent_callback(void* /*context*/, uint8_t clientId, uint16_t handle,
                           zelKIRO_status_t status, uint8_t tag) {
    constexpr const char* kName = "message_sent_callback";
    JNIEnv* env = callbackThreadEnv(kName);
    if (env == nullptr) return;
    kirojni::ReceiverRef service(env, sService);
    jmethodID method = sMethods.customMessageSent.load(std::memory_order_acquire);
    if (!kirojni::canDeliver(kTag, kName, service, method)) return;
    env->CallVoidMethod(service, method, static_cast<jint>(clientId), static_cast<jint>(handle),
                        static_cast<jint>(status), static_cast<jint>(tag));
    checkAndClearExceptionFromCallback(env, kName);
}

void message_received_callback(void* /*context*/, uint8_t clientId, uint16_t handle,
                               uint16_t type, uint8_t length, uint8_t* bytes) {
    constexpr const char* kName = "message_received_callback";
    JNIEnv* env = callbackThreadEnv(kName);
    if (env == nullptr) return;
    if (bytes == nullptr && length != 0) {
        KIRO_LOGE(kTag, "%s: %u bytes announced without data", kName, length);
        return;
    }
    kirojni::ReceiverRef service(env, sService);
    jmethodID method = sMethods.customMessageReceived.load(std::memory_order_acquire);
    if (!kirojni::canDeliver(kTag, kName, service, method)) return;
    ScopedLocalRef<jbyteArray> message(
        env, kirojni::newByteArray(env, bytes, length, kTag, "Data allocation failed in %s", kName));
    if (message.get() == nullptr) return;
    env->CallVoidMethod(service, method, static_cast<jint>(clientId), static_cast<jint>(handle),
                        static_cast<jint>(type), message.get());
    checkAndClearExceptionFromCallback(env, kName);
}

} // namespace android

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    JNIEnv* env = nullptr;
    if (vm == nullptr ||
        vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || env == nullptr) {
        KIRO_LOGE(android::kTag, "JNI version failed!");
        return -1;
    }

    android::register_android_server_KiroService(env);
    android::register_android_bluetooth_bleadapter(env);
    android::register_android_server_dfu(env);
    android::register_android_server_discovery(env);
    android::register_android_server_bulkdata(env);
    android::register_android_server_corvel(env);
    return JNI_VERSION_1_6;
}
