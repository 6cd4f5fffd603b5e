// Accessory discovery: filters go into the stack's discovery table, each beacon it reports comes
// back as one managed call.
#include "Delivery.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <memory>

namespace android {
namespace {

// Names this bridge in the log; it goes to sManager's binding, sMethods and the Delivery objects
// below, so one log filter catches them together.
constexpr const char* kTag = "KiroDiscoveryJNI";
constexpr const char* kClass = "com/talvane/server/talvanekiro/DiscoveryManager";
// The filter count travels as 8 bits.
constexpr size_t kMaxFilters = UINT8_MAX;

kirojni::ManagedReceiver sManager;
// The signature fixes the argument list of delivery.call() in device_found_callback: five ints,
// three byte arrays, an int, a byte array and an int. A change on either side has to be made on
// the other, and in the managed method too.
const kirojni::CallbackMethod kCallbacks[] = {{"deviceFoundCallback", "(IIIII[B[B[BI[BI)V"}};
kirojni::CallbackMethods<1> sMethods(kTag, kCallbacks);

const zelKIRO_discoveryInterface_t* discovery() {
    return zelKIRO_getDiscoveryInterfaces();
}

// Turns one beacon into a managed call. Whatever step fails, the function returns and this beacon
// is dropped, while later ones start afresh with their own Delivery.
void device_found_callback(void* /*context*/, uint8_t clientId, zelKIRO_beacon_t* beacon) {
    constexpr const char* kName = "device_found_callback";
    kirojni::Delivery delivery(kTag, kName);
    if (!delivery) return;
    if (beacon == nullptr) {
        KIRO_LOGE(kTag, "%s: beacon is null", kName);
        return;
    }
    // Reached before the arrays are built, so nothing is allocated for a beacon that has no
    // receiver or no method ID to go to.
    if (!delivery.reach(sManager, sMethods[0])) return;
    JNIEnv* env = delivery.env();

    // The local references are scoped because a callback on a native thread has no managed frame
    // whose return would free them; left alone, they would pile up with the beacons.
    ScopedLocalRef<jbyteArray> name(
        env, kirojni::newTextArray(env, beacon->name, sizeof beacon->name, kTag,
                                   "name allocation failed in %s", kName));
    if (name.get() == nullptr) return;
    ScopedLocalRef<jbyteArray> identifier(
        env, kirojni::newTextArray(env, beacon->discoveryId, sizeof beacon->discoveryId, kTag,
                                   "discovery identifier allocation failed in %s", kName));
    if (identifier.get() == nullptr) return;
    ScopedLocalRef<jbyteArray> address(
        env, kirojni::newByteArray(env, beacon->transportAddress, sizeof beacon->transportAddress,
                                   kTag, "transport address allocation failed in %s", kName));
    if (address.get() == nullptr) return;
    // The beacon holds at most 23 bytes of its own data; a larger length is cut to what is
    // there instead of reading into the fields that follow.
    size_t dataLength = beacon->dataLength;
    if (dataLength > sizeof beacon->data) {
        KIRO_LOGW(kTag, "%s: beacon data length %zu cut to %zu", kName, dataLength,
                  sizeof beacon->data);
        dataLength = sizeof beacon->data;
    }
    ScopedLocalRef<jbyteArray> data(
        env, kirojni::newByteArray(env, beacon->data, dataLength, kTag,
                                   "beacon specific data allocation failed in %s", kName));
    if (data.get() == nullptr) return;

    delivery.call(static_cast<jint>(clientId), static_cast<jint>(beacon->value2),
                  static_cast<jint>(beacon->value3), static_cast<jint>(beacon->value4),
                  static_cast<jint>(beacon->value5), name.get(), identifier.get(), address.get(),
                  static_cast<jint>(beacon->value9), data.get(), static_cast<jint>(beacon->rssi));
}

// Must have run before beacons can be delivered, since device_found_callback takes its method ID
// from sMethods.
void classDiscoveryInitNative(JNIEnv* env, jclass clazz) {
    sMethods.lookup(env, clazz);
}

jboolean initDiscoveryNative(JNIEnv* env, jobject) {
    // The receiver is bound before the stack gets the callback, so a beacon reported right after
    // init() already has somewhere to go. When binding fails, init() is not called.
    if (!kirojni::bindFeature(env, sManager, kTag, "initDiscoveryNative", kClass,
                              "()Lcom/talvane/server/talvanekiro/DiscoveryManager;",
                              180, 186))
        return JNI_FALSE;
    zelKIRO_discoveryCallbacks_t callbacks;
    callbacks.device_found_cb = device_found_callback;
    discovery()->init(&callbacks, 0);
    return JNI_TRUE;
}

// Takes the filters as a flat array of shorts, two to a filter, and returns either the stack's own
// status or one of the bridge's kResult codes.
jint startDiscoveryNative(JNIEnv* env, jobject, jint clientId, jshortArray filters) {
    constexpr const char* kName = "startDiscoveryNative";
    const auto id = static_cast<uint8_t>(clientId);
    // A null array means no filters, not an error.
    if (filters == nullptr) return discovery()->startDiscovery(id, 0, nullptr);

    kirojni::ShortArrayReader pairs(env, filters);
    // Integer division ignores an unpaired last element: 7 shorts give 3 filters.
    size_t count = pairs.length() / 2;
    // length() is known even when the elements could not be read, so an oversized array is
    // reported as too long whichever way the read went. 510 shorts make 255 filters and pass; 512
    // make 256, which would wrap to 0 in the 8-bit count.
    if (count > kMaxFilters) {
        KIRO_LOGE(kTag, "%s - %zu filters exceed %zu", kName, count, kMaxFilters);
        return kirojni::kResultTooLong;
    }
    if (pairs.failed()) {
        KIRO_LOGE(kTag, "%s - memory allocation failed", kName);
        return kirojni::kResultNoMemory;
    }
    // With nothrow, a failed allocation gives null instead of an exception. A count of 0 still
    // yields a non-null pointer, so an empty array is not mistaken for lack of memory.
    std::unique_ptr<zelKIRO_discoveryFilter_t[]> entries(
        new (std::nothrow) zelKIRO_discoveryFilter_t[count]());
    if (!entries) {
        KIRO_LOGE(kTag, "%s - memory allocation failed", kName);
        return kirojni::kResultNoMemory;
    }
    for (size_t k = 0; k < count; ++k) {
        // Managed shorts are signed, and the cast restores the unsigned value: {1, -1, 2, 3}
        // becomes the filters (1, 65535) and (2, 3).
        entries[k].first = static_cast<uint16_t>(pairs.data()[2 * k]);
        entries[k].second = static_cast<uint16_t>(pairs.data()[2 * k + 1]);
    }
    // An empty array ends up as the same call as a null one: count 0 and no table. Otherwise the
    // table lives until this call has returned.
    return discovery()->startDiscovery(id, static_cast<uint8_t>(count),
                                       count > 0 ? entries.get() : nullptr);
}

jint stopDiscoveryNative(JNIEnv*, jobject, jint clientId) {
    return discovery()->stopDiscovery(static_cast<uint8_t>(clientId));
}

// Names and signatures must match the native declarations of the managed class exactly, as
// registration pairs them by text.
const JNINativeMethod kMethods[] = {
    {"classDiscoveryInitNative", "()V", reinterpret_cast<void*>(classDiscoveryInitNative)},
    {"initDiscoveryNative", "()Z", reinterpret_cast<void*>(initDiscoveryNative)},
    {"startDiscoveryNative", "(I[S)I", reinterpret_cast<void*>(startDiscoveryNative)},
    {"stopDiscoveryNative", "(I)I", reinterpret_cast<void*>(stopDiscoveryNative)},
};

} // namespace

int register_android_server_discovery(JNIEnv* env) {
    return jniRegisterNativeMethods(env, kClass, kMethods, NELEM(kMethods));
}

} // namespace android
