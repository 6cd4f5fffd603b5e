// The bridge's core: loading, the stack's callback thread, and the natives and callbacks of the
// accessory service class.
#include "Delivery.h"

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

// The device state whose delivery is held back by kDeviceStateDelayUs, that is 0.3 seconds.
constexpr int kDeviceStateDelayed = 2;
constexpr useconds_t kDeviceStateDelayUs = 300000;
// A tag is 8 bits, so no tag is negative: the sends return this when nothing was sent.
constexpr jint kSendFailed = -1;
// Both limits are the largest lengths that fit the stack's length fields, 8 bits for a message and
// 16 for a block. The sends refuse anything longer instead of narrowing it.
constexpr size_t kMaxCustomMessage = 255;
constexpr size_t kMaxDataBlock = UINT16_MAX;

// The env of the stack's callback thread, null until that thread has reported its start. An env
// belongs to one thread, so this one may only be used on the thread it was stored from.
std::atomic<JNIEnv*> sCallbackEnv{nullptr};
// The service object the events in this class go to. initNative binds it, and may bind it again
// while callbacks are running.
kirojni::ManagedReceiver sService;

// The values index sMethods, whose entries follow kCallbacks, so the enum and the table must keep
// the same order: kDataSent is 3 and picks "dataSentCallback". A new callback needs an entry in
// both and a larger count in the type of sMethods.
enum Method {
    kRegisterClient,
    kUnregisterClient,
    kDeviceStateChanged,
    kDataSent,
    kDataReceived,
    kDeviceUpdate,
    kCustomMessageSent,
    kCustomMessageReceived,
};
const kirojni::CallbackMethod kCallbacks[] = {
    {"registerClientCallback", "(I)V"},
    {"unregisterClientCallback", "(I)V"},
    {"deviceStateChangedCallback", "(II[BI[B[B[BJJ[I[IIII)V"},
    {"dataSentCallback", "(IIII)V"},
    {"dataReceivedCallback", "(III[B)V"},
    {"deviceUpdateCallback", "(I[BI[B[B[BJJ[I[II)V"},
    {"customMessageSentCallback", "(IIII)V"},
    {"customMessageReceivedCallback", "(III[B)V"},
};
kirojni::CallbackMethods<8> sMethods(kTag, kCallbacks);

const zelKIRO_stackInterface_t* stack() {
    return zelKIRO_getStackInterfaces();
}
const zelKIRO_customCommandInterface_t* custom() {
    return zelKIRO_getCustomCommandInterfaces();
}

// The stack may pass a null record; its event is dropped with the record's own line.
bool present(const void* record, const char* nullLine) {
    // Call it before the record is first read; the callbacks return at once on false.
    if (record != nullptr) return true;
    KIRO_LOGE(kTag, "%s", nullLine);
    return false;
}

// The managed arrays built from one device record, released together.
struct DeviceArrays {
    // Starts with null references, so that when build() stops half-way the destructors free just
    // what was made.
    explicit DeviceArrays(JNIEnv* env)
        : firsts(env, nullptr), seconds(env, nullptr), name(env, nullptr), serial(env, nullptr),
          type(env, nullptr), address(env, nullptr) {}

    // Builds every array in the order the callbacks take them; false after logging the first
    // failure with the caller's name.
    bool build(JNIEnv* env, const zelKIRO_device_t& d, const char* caller) {
        // The record keeps its pairs together while the managed side takes two parallel int
        // arrays, so they are split here: pair i becomes firsts[i] and seconds[i].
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
        // The text fields go out without terminator or padding, whereas the transport address
        // below is sent at its full size, as its bytes may well be zero.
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

    // values must hold ZELKIRO_DEVICE_PAIRS elements, since that many are copied whatever the
    // caller passes.
    static jintArray newIntArray(JNIEnv* env, const jint* values, const char* caller) {
        jintArray array = env->NewIntArray(ZELKIRO_DEVICE_PAIRS);
        if (array == nullptr) {
            // The pending OutOfMemoryError has to go before the thread makes further JNI calls,
            // which includes releasing the arrays built so far and later events.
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

// Reports the devices the stack already knows to the managed side, one deviceUpdateCallback for a
// device. It runs on the callback thread right after attaching and uses the env it is given.
void refreshStackDevices(JNIEnv* env) {
    constexpr const char* kName = "refresh_stack_devices";
    // The count is asked for first only to size the buffer. It may have changed by the time the
    // records are fetched, so the loop runs on what getKnownDevices returns.
    int count = stack()->getKnownDeviceCount();
    if (count <= 0) return;
    // The parentheses zero the records, so a field the stack leaves alone reads as 0 rather than
    // as leftover memory.
    std::unique_ptr<zelKIRO_device_t[]> devices(new (std::nothrow) zelKIRO_device_t[count]());
    if (!devices) {
        KIRO_LOGE(kTag, "%s - Unable to retrieve known devices", kName);
        return;
    }
    int filled = stack()->getKnownDevices(devices.get(), count);
    // The stack may claim more than the buffer holds; only what fits was filled.
    if (filled > count) filled = count;
    // Covers an empty list as well as a negative result.
    if (filled <= 0) return;
    // One receiver for the whole report, so a rebind meanwhile cannot take it away half-way.
    kirojni::Delivery delivery(env, kTag, kName, "thread_event_callback");
    if (!delivery.reach(sService, sMethods[kDeviceUpdate])) return;
    for (int i = 0; i < filled; ++i) {
        const zelKIRO_device_t& d = devices[i];
        // Built inside the loop so that one device's six local references are gone before the next
        // device's are made. The thread is attached from native code, where local references
        // otherwise last until it detaches.
        DeviceArrays arrays(env);
        // Gives up on the remaining devices too, as a failed allocation here means the VM is short
        // of memory.
        if (!arrays.build(env, d, kName)) return;
        // Four of the arguments are byte arrays and must go in the order name, address, serial
        // number, type; the signature would not catch a swap. The second long is always 0, and its
        // cast gives it the 64 bits that J calls for.
        delivery.call(static_cast<jint>(d.handle), arrays.name.get(),
                      static_cast<jint>(d.transportType), arrays.address.get(), arrays.serial.get(),
                      arrays.type.get(), static_cast<jlong>(d.value64), static_cast<jlong>(0),
                      arrays.firsts.get(), arrays.seconds.get(), static_cast<jint>(d.value16));
    }
}

// Ties the stack's callback thread to the VM: the start event attaches it, publishes its env and
// reports the known devices, and any other event detaches it.
void thread_event_callback(void* /*context*/, int event) {
    if (event == ZELKIRO_THREAD_EVENT_STARTED) {
        JavaVM* vm = AndroidRuntime::getJavaVM();
        JavaVMAttachArgs args;
        args.version = JNI_VERSION_1_6;
        // AttachCurrentThread takes a non-const char*, hence the cast; the name is the one the
        // thread then shows in VM thread dumps.
        args.name = const_cast<char*>("KIRO Callback Native Thread");
        args.group = nullptr;
        JNIEnv* env = nullptr;
        // On failure nothing is stored and no device is reported, since without an env this thread
        // cannot call managed code.
        if (vm == nullptr || vm->AttachCurrentThread(&env, &args) != JNI_OK || env == nullptr) {
            KIRO_LOGE(kTag, "Callback thread attach failed");
            return;
        }
        // Stored before the first report goes out, so getCallbackEnv() already answers while
        // managed code handles it. The release store pairs with the acquire load there.
        sCallbackEnv.store(env, std::memory_order_release);
        KIRO_LOGI(kTag, "Callback thread attached: %p", static_cast<void*>(env));
        refreshStackDevices(env);
        return;
    }
    // Detaching acts on whichever thread calls it, so the check comes first to keep another thread
    // from detaching itself by mistake.
    if (kirojni::checkedCallbackEnv(kTag, "thread_event_callback",
                                    kirojni::ThreadCheck::kStackCallback) == nullptr)
        return;
    // Needed before the thread ends, because Android's runtime aborts when a native thread exits
    // while still attached.
    if (JavaVM* vm = AndroidRuntime::getJavaVM()) vm->DetachCurrentThread();
}

// ---- natives ----

void classInitNative(JNIEnv* env, jclass clazz) {
    // Has to run before initNative: the callbacks registered there take their method IDs from
    // sMethods, and so does the device report sent when the callback thread starts.
    sMethods.lookup(env, clazz);
}

// Binds the service object and then hands both callback tables to the stack. False means the bind
// failed and neither init() was called.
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
    // Comes first because events can arrive once the stack has its callbacks, and without a bound
    // sService they would be dropped.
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

// Returns the client ID that the other natives expect as clientId. Failure comes back as
// ZELKIRO_CLIENT_ID_NONE in place of an ID, so the caller has to compare against that value and
// gets no status code.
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

// The managed side holds IDs and handles as ints; the stack takes the low 8 bits of the client ID
// and the low 16 of the handle.
jint connectNative(JNIEnv*, jobject, jint clientId, jint handle, jint /*unused*/) {
    return stack()->connect(static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle));
}

jint deviceAvailableNative(JNIEnv* env, jobject, jbyteArray first, jint value, jint /*unused*/,
                           jbyteArray second) {
    constexpr const char* kName = "deviceAvailableNative";
    kirojni::ByteArrayReader firstBytes(env, first);
    kirojni::ByteArrayReader secondBytes(env, second);
    // Here the result is a status, so kResultNoMemory can be returned, unlike in the sends, where
    // the same number would read as a tag. A null array is not a failure and goes on as a null
    // pointer.
    if (kirojni::unreadable(firstBytes, kTag, kName) ||
        kirojni::unreadable(secondBytes, kTag, kName))
        return kirojni::kResultNoMemory;
    return stack()->deviceAvailable(static_cast<uint8_t>(value), kirojni::bytesOf(firstBytes),
                                    static_cast<uint16_t>(secondBytes.size()),
                                    kirojni::bytesOf(secondBytes));
}

jint disconnectNative(JNIEnv*, jobject, jint clientId, jint handle) {
    return stack()->disconnect(static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle));
}

// Folds status and tag into one int for the managed caller: 0 to 255 is the tag of an accepted
// send, kSendFailed a refused one. The tag is read only on success.
jint logSendResult(zelKIRO_status_t status, uint8_t tag) {
    if (status != ZELKIRO_STATUS_SUCCESS) {
        KIRO_LOGD(kTag, "Send Failed");
        return kSendFailed;
    }
    KIRO_LOGD(kTag, "Send Success :: Tag [%d]", tag);
    return tag;
}

// Returns the tag the stack gave the block, or kSendFailed. An accepted block is only the first
// half; data_sent_callback later brings a status together with a tag.
jint writeDataNative(JNIEnv* env, jobject, jint clientId, jint handle, jint value,
                     jint /*unused*/, jbyteArray bytes, jboolean /*unused*/, jboolean flag) {
    kirojni::ByteArrayReader block(env, bytes);
    // The record's length is 16 bits; a longer block would silently lose its tail.
    if (block.length() > kMaxDataBlock) {
        // 65,535 bytes still pass; 65,536 would become length 0 after the cast to 16 bits.
        // length() is tested rather than size(), which would be 0 for an array that could not be
        // read.
        KIRO_LOGE(kTag, "writeDataNative: %zu bytes exceed the %zu of one block", block.length(),
                  kMaxDataBlock);
        return kSendFailed;
    }
    // Not the bridge's 4: that is a tag the caller would take for a block sent.
    if (kirojni::unreadable(block, kTag, "writeDataNative")) return kSendFailed;
    zelKIRO_data_t data;
    // Clears the whole record, so any field not set below reaches the stack as 0.
    std::memset(&data, 0, sizeof data);
    data.handle = static_cast<uint16_t>(handle);
    data.value = value;
    // Reduced to exactly 0 or 1, as any nonzero jboolean counts as true.
    data.flag = flag ? 1 : 0;
    data.length = static_cast<uint16_t>(block.size());
    // Points into the elements held by block, not at a copy, so block must outlive the writeData
    // call; its destructor releases them when the native returns.
    data.bytes = kirojni::bytesOf(block);
    uint8_t tag = 0;
    zelKIRO_status_t status = stack()->writeData(static_cast<uint8_t>(clientId), &data, &tag);
    return logSendResult(status, tag);
}

// The counterpart of writeDataNative for the custom command interface, with the same result rule
// but a type in place of the value and a much lower size limit.
jint sendCustomMessageNative(JNIEnv* env, jobject, jint clientId, jint handle, jint type,
                             jbyteArray bytes, jboolean flag) {
    kirojni::ByteArrayReader message(env, bytes);
    // The length travels as 8 bits; a longer message would be cut short without notice.
    if (message.length() > kMaxCustomMessage) {
        // 255 bytes still pass; a 300-byte message would go out with a length of 44 once cut to 8
        // bits.
        KIRO_LOGE(kTag, "sendCustomMessageNative: %zu bytes exceed the %zu of one message",
                  message.length(), kMaxCustomMessage);
        return kSendFailed;
    }
    if (kirojni::unreadable(message, kTag, "sendCustomMessageNative")) return kSendFailed;
    uint8_t tag = 0;
    zelKIRO_status_t status = custom()->send(
        static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle), static_cast<uint16_t>(type),
        static_cast<uint8_t>(message.size()), kirojni::bytesOf(message), flag ? 1 : 0, &tag);
    return logSendResult(status, tag);
}

// The stack answers 0 for success, which has to be turned round to give the managed side true.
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

// Gives null when the stack has no record for the handle, and also when the array cannot be
// allocated, so callers must expect null.
jbyteArray getAddressNative(JNIEnv* env, jobject, jint handle) {
    zelKIRO_device_t device;
    std::memset(&device, 0, sizeof device);
    if (stack()->getDevice(static_cast<uint16_t>(handle), &device) != 0) return nullptr;
    return kirojni::newByteArray(env, device.transportAddress, sizeof device.transportAddress,
                                 kTag, "Address allocation failed in %s", "getAddressNative");
}

// Looks a device up by address and returns a new managed object made of its handle, transport type
// and address. Null stands for a failure on the way, while an address the stack does not know
// gives an object with handle 0.
jobject getDeviceHandleNative(JNIEnv* env, jobject, jbyteArray address) {
    constexpr const char* kName = "getDeviceHandleNative";
    // The array's bytes carry no terminator, but the lookup takes a C string. Copying them into a
    // std::string supplies one and lets the reader give its elements back at the end of the block,
    // before the stack is called.
    std::string text;
    {
        kirojni::ByteArrayReader bytes(env, address);
        // An unreadable address is no address: looking up "" would answer for handle 0.
        if (kirojni::unreadable(bytes, kTag, kName)) return nullptr;
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    uint16_t handle = zelKIRO_getDiscoveryInterfaces()->getDeviceHandle(text.c_str());

    zelKIRO_device_t device;
    // This matters for handle 0, where getDevice is not asked: the object is then built from
    // transport type 0 and an all-zero address.
    std::memset(&device, 0, sizeof device);
    // A nonzero handle whose record cannot be fetched gives null, so an object with a real handle
    // is not paired with an empty address.
    if (handle != 0 && stack()->getDevice(handle, &device) != 0) return nullptr;

    ScopedLocalRef<jbyteArray> transportAddress(
        env, kirojni::newByteArray(env, device.transportAddress, sizeof device.transportAddress,
                                   kTag, "Address allocation failed in %s", kName));
    if (transportAddress.get() == nullptr) return nullptr;

    ScopedLocalRef<jclass> delegate(env, env->FindClass(kDelegateClass));
    if (delegate.get() == nullptr) {
        // FindClass leaves an exception pending; clearing it means the managed caller sees a plain
        // null instead of a thrown error.
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "Unable find Accessory class");
        return nullptr;
    }
    // The signature matches the arguments of NewObject below: handle, transport type, address
    // bytes.
    jmethodID constructor = env->GetMethodID(delegate.get(), "<init>", "(II[B)V");
    if (constructor == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "Unable find static method createAccessory");
        return nullptr;
    }
    // If the constructor throws, NewObject returns null and the exception stays pending, so it
    // surfaces in the managed caller once this native returns.
    return env->NewObject(delegate.get(), constructor, static_cast<jint>(handle),
                          static_cast<jint>(device.transportType), transportAddress.get());
}

// Pairs the managed declarations with the functions above by name and signature. The casts remove
// the compiler's type check, so a function's parameters have to be kept in step with its signature
// by hand.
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

// Null until the callback thread has attached. The acquire load pairs with the release store made
// at attach time.
JNIEnv* getCallbackEnv() {
    return sCallbackEnv.load(std::memory_order_acquire);
}

// To be called after a managed callback returns: with an exception still pending, most JNI calls
// are not allowed, and no managed caller sits above the callback thread to catch it.
void checkAndClearExceptionFromCallback(JNIEnv* env, const char* methodName) {
    if (!env->ExceptionCheck()) return;
    KIRO_LOGE(kTag, "An exception was thrown by callback '%s'.", methodName);
    env->ExceptionClear();
}

int register_android_server_KiroService(JNIEnv* env) {
    return jniRegisterNativeMethods(env, kServiceClass, kMethods, NELEM(kMethods));
}

// Delivers a change of a device's state. The order is fixed by what each step needs: the thread
// check, the null check before the record is read, the pause, and only then the receiver and the
// arrays.
void device_state_changed_callback(void* /*context*/, uint8_t clientId, zelKIRO_status_t status,
                                   zelKIRO_device_t* device, zelKIRO_deviceState_t state) {
    constexpr const char* kName = "device_state_changed_callback";
    kirojni::Delivery delivery(kTag, kName, kirojni::ThreadCheck::kStackCallback);
    if (!delivery || !present(device, "zelKIRO_device_t is null")) return;
    // Sleeps on the callback thread itself, so this call does not return to the stack for 0.3
    // seconds. The receiver is looked up afterwards, so one bound during the pause is the one that
    // gets the event.
    if (state == kDeviceStateDelayed) usleep(kDeviceStateDelayUs);
    if (!delivery.reach(sService, sMethods[kDeviceStateChanged])) return;
    DeviceArrays arrays(delivery.env());
    if (!arrays.build(delivery.env(), *device, kName)) return;
    // As in the device report, with the client ID in front and the state and status at the end.
    // State comes before status here, the reverse of this function's own parameters, and as both
    // are ints a swap would go unnoticed.
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(device->handle), arrays.name.get(),
                  static_cast<jint>(device->transportType), arrays.address.get(),
                  arrays.serial.get(), arrays.type.get(), static_cast<jlong>(device->value64),
                  static_cast<jlong>(0), arrays.firsts.get(), arrays.seconds.get(),
                  static_cast<jint>(device->value16), static_cast<jint>(state),
                  static_cast<jint>(status));
}

namespace {

// A data block or custom message sent: the four values go to the managed side as they came.
void deliverSent(const char* name, Method method, uint8_t clientId, uint16_t handle,
                 zelKIRO_status_t status, uint8_t tag) {
    // Delivery stands for the checks on the thread; a false result drops the event without
    // touching the managed side.
    kirojni::Delivery delivery(kTag, name, kirojni::ThreadCheck::kStackCallback);
    if (!delivery || !delivery.reach(sService, sMethods[method])) return;
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), static_cast<jint>(status),
                  static_cast<jint>(tag));
}

// A data block or custom message received, past the thread check: its bytes go to the managed
// side as a new array, after the three values that precede them.
void deliverReceived(kirojni::Delivery& delivery, const char* name, Method method,
                     uint8_t clientId, uint16_t handle, jint value, const uint8_t* bytes,
                     size_t length) {
    // A null pointer with length 0 is a valid empty payload and arrives as an empty array. Only a
    // null pointer with a nonzero length is refused, as the copy would read from it.
    if (bytes == nullptr && length != 0) {
        KIRO_LOGE(kTag, "%s: %zu bytes announced without data", name, length);
        return;
    }
    if (!delivery.reach(sService, sMethods[method])) return;
    // The managed side gets its own copy, so the stack's buffer is not needed once the callback
    // has returned.
    ScopedLocalRef<jbyteArray> array(
        delivery.env(), kirojni::newByteArray(delivery.env(), bytes, length, kTag,
                                              "Data allocation failed in %s", name));
    if (array.get() == nullptr) return;
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), value, array.get());
}

} // namespace

// Reports the outcome of a block passed to writeDataNative, with the tag by which the managed side
// can match it to the send.
void data_sent_callback(void* /*context*/, uint8_t clientId, uint16_t handle,
                        zelKIRO_status_t status, uint8_t tag) {
    deliverSent("data_sent_callback", kDataSent, clientId, handle, status, tag);
}

void data_received_callback(void* /*context*/, uint8_t clientId, zelKIRO_data_t* data) {
    constexpr const char* kName = "data_received_callback";
    kirojni::Delivery delivery(kTag, kName, kirojni::ThreadCheck::kStackCallback);
    // The Delivery is made here and not in deliverReceived because the record must be checked, and
    // its fields read, before that call.
    if (!delivery || !present(data, "zelKIRO_data_t is null")) return;
    deliverReceived(delivery, kName, kDataReceived, clientId, data->handle,
                    static_cast<jint>(data->value), data->bytes, data->length);
}

// Same path as data_sent_callback; only the method index differs, so the managed side learns from
// the callback's name which kind of send it was.
void message_sent_callback(void* /*context*/, uint8_t clientId, uint16_t handle,
                           zelKIRO_status_t status, uint8_t tag) {
    deliverSent("message_sent_callback", kCustomMessageSent, clientId, handle, status, tag);
}

// There is no record to check for null, as the values come as separate parameters; deliverReceived
// tests the bytes against the length. The type takes the place that the value has for a data
// block.
void message_received_callback(void* /*context*/, uint8_t clientId, uint16_t handle,
                               uint16_t type, uint8_t length, uint8_t* bytes) {
    constexpr const char* kName = "message_received_callback";
    kirojni::Delivery delivery(kTag, kName, kirojni::ThreadCheck::kStackCallback);
    if (!delivery) return;
    deliverReceived(delivery, kName, kCustomMessageReceived, clientId, handle,
                    static_cast<jint>(type), bytes, length);
}

} // namespace android

// Runs when the library is loaded and binds the natives of the bridge's classes, which therefore
// can be called only after it has returned.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    JNIEnv* env = nullptr;
    if (vm == nullptr ||
        vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || env == nullptr) {
        KIRO_LOGE(android::kTag, "JNI version failed!");
        // -1 is not a JNI version, so the VM rejects the library and the managed load call fails
        // instead of leaving the natives unbound.
        return -1;
    }

    android::register_android_server_KiroService(env);
    android::register_android_bluetooth_bleadapter(env);
    android::register_android_server_dfu(env);
    android::register_android_server_discovery(env);
    android::register_android_server_bulkdata(env);
    android::register_android_server_corvel(env);
    // Tells the VM which JNI version the library needs; it is the same one asked of GetEnv above
    // and used when the callback thread attaches.
    return JNI_VERSION_1_6;
}
