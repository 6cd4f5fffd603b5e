// Firmware updates of accessories through the stack's firmware server.
#include "Delivery.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace android {
namespace {

constexpr const char* kTag = "KiroDfuJNI";
constexpr const char* kClass = "com/talvane/server/talvanekiro/DfuManager";
constexpr size_t kMaxNameChars = 15;
constexpr size_t kMaxLocaleChars = 7;
constexpr size_t kMaxSignatureChars = 64;
constexpr size_t kMaxPreferenceChars = ZELKIRO_FW_PREF_TEXT_LEN;
constexpr size_t kMaxUpdateData = UINT16_MAX;
// The record's component count is 8 bits.
constexpr jint kMaxComponents = UINT8_MAX;

kirojni::ManagedReceiver sManager;

enum Method {
    kInformationReceived,
    kUpdateSent,
    kUpdateConfirmed,
    kCommitConfirmed,
    kPreferenceReceived,
};
// Entry i belongs to the enum constant with value i, and lookup() stores the method ids in this
// order. The template argument 5 below makes a table of another length fail to compile, but
// nothing checks the order: swapping the two (IIZ)V entries would compile and send update
// confirmations to the commit callback.
const kirojni::CallbackMethod kCallbacks[] = {
    {"firmwareInformationReceivedCallback", "(III[B[B[I[Ljava/lang/String;)V"},
    {"componentUpdateSentCallback", "(IIII)V"},
    {"componentUpdateConfirmedCallback", "(IIZ)V"},
    {"firmwareCommitConfirmedCallback", "(IIZ)V"},
    {"firmwarePreferenceReceivedCallback", "(II[I[Ljava/lang/String;I)V"},
};
kirojni::CallbackMethods<5> sMethods(kTag, kCallbacks);

const zelKIRO_firmwareServerInterface_t* firmware() {
    return zelKIRO_getFirmwareServerInterfaces();
}

// The record's memory comes from calloc because its size depends on the component count, so it has
// to go back through free; the default deleter of unique_ptr would use delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using InfoRecord = std::unique_ptr<zelKIRO_firmwareInfo_t, FreeDeleter>;

// A null array counts as length 0, which lets validCount accept it for a count of 0 and refuse it
// for a higher one. GetArrayLength itself must not be given null.
size_t arrayLength(JNIEnv* env, jarray array) {
    return array != nullptr ? static_cast<size_t>(env->GetArrayLength(array)) : 0;
}

// The String[] and int[] that carry component names and one int per component.
struct ComponentArrays {
    explicit ComponentArrays(JNIEnv* env) : names(env, nullptr), values(env, nullptr) {}

    // Creates both arrays with count elements and fills them pairwise, so names[i] and values[i]
    // describe entries[i]; a count of 0 gives two empty arrays. On failure it clears the pending
    // Java exception itself, because the handlers then return without delivery.call(), where
    // exceptions are otherwise cleared, and the callback thread would go on with the exception
    // pending.
    bool build(JNIEnv* env, const zelKIRO_firmwareComponent_t* entries, size_t count,
               const char* name) {
        ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
        if (stringClass.get() == nullptr) {
            kirojni::clearPending(env);
            KIRO_LOGE(kTag, "Unable to allocate String class in %s", name);
            return false;
        }
        ScopedLocalRef<jstring> empty(env, env->NewStringUTF(""));
        if (empty.get() == nullptr) {
            kirojni::clearPending(env);
            KIRO_LOGE(kTag, "Unable to allocate jstring in %s", name);
            return false;
        }
        names.reset(env->NewObjectArray(static_cast<jsize>(count), stringClass.get(), empty.get()));
        if (names.get() == nullptr) {
            kirojni::clearPending(env);
            KIRO_LOGE(kTag, "component name allocation failed in %s", name);
            return false;
        }
        values.reset(env->NewIntArray(static_cast<jsize>(count)));
        if (values.get() == nullptr) {
            kirojni::clearPending(env);
            KIRO_LOGE(kTag, "component version allocation failed in %s", name);
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            // A name that fills all ZELKIRO_FW_NAME_LEN bytes has no terminator of its own.
            // strnlen stops the read at the end of the field, and the extra zeroed byte in text
            // supplies the terminator that NewStringUTF needs.
            char text[ZELKIRO_FW_NAME_LEN + 1] = {};
            std::memcpy(text, entries[i].name, strnlen(entries[i].name, ZELKIRO_FW_NAME_LEN));
            ScopedLocalRef<jstring> component(env, env->NewStringUTF(text));
            if (component.get() == nullptr) {
                kirojni::clearPending(env);
                KIRO_LOGE(kTag, "component name allocation failed in %s", name);
                return false;
            }
            env->SetObjectArrayElement(names.get(), static_cast<jsize>(i), component.get());
            // jint is signed, so a version above 0x7FFFFFFF reaches the managed side as a negative
            // number with the same 32 bits: 0xFFFFFFFF arrives as -1. buildInfo applies the
            // reverse cast on the way back.
            jint version = static_cast<jint>(entries[i].version);
            env->SetIntArrayRegion(values.get(), static_cast<jsize>(i), 1, &version);
        }
        return true;
    }

    ScopedLocalRef<jobjectArray> names;
    ScopedLocalRef<jintArray> values;
};

// ---- handlers ----

void DFU_FirmwareInformationReceived_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                                        zelKIRO_firmwareInfo_t* info) {
    constexpr const char* kName = "DFU_FirmwareInformationReceived_cb";
    kirojni::Delivery delivery(kTag, kName);
    // The order matters: a wrong thread has already been logged by the constructor and ends here,
    // a null record is dropped without a log line, and reach() runs last because it needs a valid
    // environment.
    if (!delivery || info == nullptr || !delivery.reach(sManager, sMethods[kInformationReceived]))
        return;
    JNIEnv* env = delivery.env();
    ScopedLocalRef<jbyteArray> name(env, kirojni::newTextArray(env, info->name, sizeof info->name,
                                                               kTag, "name allocation failed in %s",
                                                               kName));
    if (name.get() == nullptr) return;
    ScopedLocalRef<jbyteArray> locale(
        env, kirojni::newTextArray(env, info->locale, sizeof info->locale, kTag,
                                   "locale allocation failed in %s", kName));
    if (locale.get() == nullptr) return;
    ComponentArrays components(env);
    if (!components.build(env, info->components, info->componentCount, kName)) return;
    // CallVoidMethod is variadic, so the compiler cannot check these arguments against the
    // signature in kCallbacks. The int array comes before the names, and the firmware name and
    // locale go as byte[] while component names go as String[].
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle),
                  static_cast<jint>(info->version), name.get(), locale.get(),
                  components.values.get(), components.names.get());
}

void DFU_ComponentUpdateSent_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                                zelKIRO_status_t status, int32_t value) {
    kirojni::Delivery delivery(kTag, "DFU_ComponentUpdateSent_cb");
    if (!delivery || !delivery.reach(sManager, sMethods[kUpdateSent])) return;
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), static_cast<jint>(status),
                  static_cast<jint>(value));
}

// Shared body of the two confirmation handlers. method must name a callback with the signature
// (IIZ)V. The value is reduced to a boolean here, so 1 and 2 both arrive as true and just 0 as
// false.
void confirmed(const char* name, Method method, uint8_t clientId, uint16_t handle,
               uint8_t value) {
    kirojni::Delivery delivery(kTag, name);
    if (!delivery || !delivery.reach(sManager, sMethods[method])) return;
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle),
                  value != 0 ? JNI_TRUE : JNI_FALSE);
}

void DFU_ComponeneUpdateConfirmed_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                                     uint8_t value) {
    confirmed("DFU_ComponeneUpdateConfirmed_cb", kUpdateConfirmed, clientId, handle, value);
}

void DFU_FirmwareCommitConfirmed_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                                    uint8_t value) {
    confirmed("DFU_FirmwareCommitConfirmed_cb", kCommitConfirmed, clientId, handle, value);
}

void DFU_FirmwarePreferenceReceived_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                                       uint8_t count, zelKIRO_firmwareComponent_t* entries,
                                       int32_t value) {
    constexpr const char* kName = "DFU_FirmwarePreferenceReceived_cb";
    kirojni::Delivery delivery(kTag, kName);
    if (!delivery || !delivery.reach(sManager, sMethods[kPreferenceReceived])) return;
    ComponentArrays components(delivery.env());
    // Without entries the event is still delivered after a log line, with both arrays null, and
    // the managed method has to accept that. This differs from the information handler, where a
    // component count of 0 gives empty arrays. A failed build() drops the event instead.
    if (entries != nullptr && count != 0) {
        if (!components.build(delivery.env(), entries, count, kName)) return;
    } else {
        KIRO_LOGE(kTag, "%s: firmware components is null", kName);
    }
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), components.values.get(),
                  components.names.get(), static_cast<jint>(value));
}

// ---- natives ----

void classDfuInitNative(JNIEnv* env, jclass clazz) {
    sMethods.lookup(env, clazz);
}

// Binds the manager before it registers the handlers, so that an event arriving straight after
// init() finds a receiver. If binding fails, nothing is registered and the managed side gets
// false. The method ids come from classDfuInitNative, which must have run too, or reach() drops
// the events.
jboolean initDfuNative(JNIEnv* env, jobject) {
    if (!kirojni::bindFeature(env, sManager, kTag, "initDfuNative", kClass,
                              "()Lcom/talvane/server/talvanekiro/DfuManager;",
                              496, 502))
        return JNI_FALSE;
    zelKIRO_firmwareCallbacks_t callbacks;
    callbacks.information_received_cb = DFU_FirmwareInformationReceived_cb;
    callbacks.component_update_sent_cb = DFU_ComponentUpdateSent_cb;
    callbacks.component_update_confirmed_cb = DFU_ComponeneUpdateConfirmed_cb;
    callbacks.commit_confirmed_cb = DFU_FirmwareCommitConfirmed_cb;
    callbacks.preference_received_cb = DFU_FirmwarePreferenceReceived_cb;
    firmware()->init(&callbacks, 0);
    return JNI_TRUE;
}

// Here and in the natives below the ids are cut to the stack's widths, 8 bits for clientId and 16
// for handle. Callers have to keep to 0..255 and 0..65535: a clientId of 257 would address client
// 1.
jint getFirmwareInformationNative(JNIEnv*, jobject, jint clientId, jint handle) {
    return firmware()->getFirmwareInformation(static_cast<uint8_t>(clientId),
                                              static_cast<uint16_t>(handle));
}

jint startComponentUpdateNative(JNIEnv* env, jobject, jint clientId, jint handle, jstring name,
                                jint value, jint version, jboolean versionIs16Bit,
                                jstring signature) {
    constexpr const char* kName = "startComponentUpdateNative";
    kirojni::UtfString nameText(env, name);
    kirojni::UtfString signatureText(env, signature);
    if (kirojni::unreadable(nameText, kTag, kName) ||
        kirojni::unreadable(signatureText, kTag, kName))
        return kirojni::kResultNoMemory;
    zelKIRO_componentUpdate_t update;
    std::memset(&update, 0, sizeof update);
    kirojni::copyText(update.name, sizeof update.name, kMaxNameChars, nameText.c_str());
    update.always1 = 1;
    kirojni::copyText(update.signature, sizeof update.signature, kMaxSignatureChars,
                      signatureText.c_str());
    update.value = value;
    // The flag picks the field that carries the version. In the 16-bit case the upper half is
    // dropped: 0x00012345 is sent as 0x2345. updateComponentNative uses this same 16-bit field for
    // the byte count.
    if (versionIs16Bit)
        update.version16OrLength = static_cast<uint16_t>(version);
    else
        update.version32 = static_cast<uint32_t>(version);
    return firmware()->startComponentUpdate(static_cast<uint8_t>(clientId),
                                            static_cast<uint16_t>(handle), &update);
}

jint updateComponentNative(JNIEnv* env, jobject, jint clientId, jint handle, jbyteArray data) {
    constexpr const char* kName = "updateComponentNative";
    kirojni::ByteArrayReader bytes(env, data);
    // The record carries a 16-bit length; more data would be cut short without notice.
    if (bytes.length() > kMaxUpdateData) {
        KIRO_LOGE(kTag, "%s: %zu bytes exceed %zu", kName, bytes.length(), kMaxUpdateData);
        return kirojni::kResultTooLong;
    }
    if (bytes.failed()) {
        KIRO_LOGE(kTag, "%s: failed to read the component data", kName);
        return kirojni::kResultNoMemory;
    }
    zelKIRO_componentUpdate_t update;
    std::memset(&update, 0, sizeof update);
    // The check above keeps this cast exact: 65535 bytes pass, while 65536 would have wrapped to
    // 0.
    update.version16OrLength = static_cast<uint16_t>(bytes.size());
    // The record holds a pointer and not a copy, so bytes has to stay alive until updateComponent
    // has returned.
    update.data = kirojni::bytesOf(bytes);
    // updateComponent reports through this pointer argument; if it writes nothing, the managed
    // side gets -1.
    int result = -1;
    firmware()->updateComponent(static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle),
                                &update, &result);
    return result;
}

// The component arrays must hold count entries; a count beyond them, or beyond the 8-bit field,
// is refused instead of reading past the arrays or sending a different set.
bool validCount(JNIEnv* env, const char* name, jint count, std::initializer_list<jarray> arrays) {
    // The range test comes first and guards the cast in the loop: a count of -1 would become a
    // huge size_t. Arrays may be longer than count, and the surplus is then ignored: count 2 with
    // lengths 2 and 5 passes, count 3 with lengths 3 and 2 fails.
    bool valid = count >= 0 && count <= kMaxComponents;
    for (jarray array : arrays)
        if (valid && arrayLength(env, array) < static_cast<size_t>(count)) valid = false;
    if (!valid) KIRO_LOGE(kTag, "%s: component count %d does not match the arrays", name, count);
    return valid;
}

// Allocates and fills the information record shared by commit and preference requests. Null
// after logging when memory, an array's elements or a string's characters are missing.
InfoRecord buildInfo(JNIEnv* env, const char* name, jint version, jstring fwName, jstring locale,
                     jintArray versions, jobjectArray names, jint count) {
    // Callers run validCount first, since count sizes this block, bounds the loop below and is
    // stored in 8 bits. calloc zeroes the block, so the preference fields, which this function
    // does not fill, go out as zero in a commit.
    InfoRecord info(static_cast<zelKIRO_firmwareInfo_t*>(
        std::calloc(1, ZELKIRO_FIRMWARE_INFO_SIZE(count))));
    if (!info) {
        KIRO_LOGE(kTag, "%s - Out Of Memory", name);
        return nullptr;
    }
    info->version = static_cast<uint32_t>(version);
    {
        kirojni::UtfString text(env, fwName);
        if (kirojni::unreadable(text, kTag, name)) return nullptr;
        kirojni::copyText(info->name, sizeof info->name, kMaxNameChars, text.c_str());
    }
    {
        kirojni::UtfString text(env, locale);
        if (kirojni::unreadable(text, kTag, name)) return nullptr;
        kirojni::copyText(info->locale, sizeof info->locale, kMaxLocaleChars, text.c_str());
    }
    info->componentCount = static_cast<uint8_t>(count);
    // With no components the arrays may be null, so the function returns before it touches them.
    if (count == 0) return info;
    kirojni::IntArrayReader versionValues(env, versions);
    if (versionValues.data() == nullptr) {
        KIRO_LOGE(kTag, "%s - Out Of Memory", name);
        return nullptr;
    }
    for (jint i = 0; i < count; ++i) {
        zelKIRO_firmwareComponent_t& c = info->components[i];
        // Each pass frees its string reference, as a native method otherwise holds its local
        // references until it returns; count can be as high as 255.
        ScopedLocalRef<jstring> component(
            env, static_cast<jstring>(env->GetObjectArrayElement(names, i)));
        kirojni::UtfString text(env, component.get());
        if (kirojni::unreadable(text, kTag, name)) return nullptr;
        kirojni::copyText(c.name, sizeof c.name, kMaxNameChars, text.c_str());
        c.version = static_cast<uint32_t>(versionValues.data()[i]);
    }
    return info;
}

jint commitFirmwareNative(JNIEnv* env, jobject, jint clientId, jint handle, jint version,
                          jstring name, jstring locale, jintArray versions, jobjectArray names,
                          jint count, jboolean flag) {
    constexpr const char* kName = "commitFirmwareNative";
    if (!validCount(env, kName, count, {versions, names})) return kirojni::kResultTooLong;
    InfoRecord info = buildInfo(env, kName, version, name, locale, versions, names, count);
    if (!info) return kirojni::kResultNoMemory;
    // info is lent to the stack for this call and freed when the function returns.
    return firmware()->commitFirmware(static_cast<uint8_t>(clientId),
                                      static_cast<uint16_t>(handle), info.get(), flag ? 1 : 0);
}

// Sends the same record as a commit, with a preference value and text added to each component,
// plus a metadata record. All four arrays are indexed by component, so element i of each describes
// info->components[i].
jint getFirmwarePreferenceNative(JNIEnv* env, jobject, jint clientId, jint handle, jint version,
                                 jstring name, jstring locale, jintArray versions,
                                 jobjectArray names, jintArray values, jobjectArray texts,
                                 jint count, jbyteArray metadata) {
    constexpr const char* kName = "getFirmwarePreferenceNative";
    if (!validCount(env, kName, count, {versions, names, values, texts}))
        return kirojni::kResultTooLong;
    InfoRecord info = buildInfo(env, kName, version, name, locale, versions, names, count);
    if (!info) return kirojni::kResultNoMemory;
    if (count > 0) {
        kirojni::IntArrayReader preferenceValues(env, values);
        if (preferenceValues.data() == nullptr) {
            KIRO_LOGE(kTag, "%s - Out Of Memory", kName);
            return kirojni::kResultNoMemory;
        }
        for (jint i = 0; i < count; ++i) {
            zelKIRO_firmwareComponent_t& c = info->components[i];
            c.preferenceValue = preferenceValues.data()[i];
            ScopedLocalRef<jstring> text(
                env, static_cast<jstring>(env->GetObjectArrayElement(texts, i)));
            kirojni::UtfString chars(env, text.get());
            if (kirojni::unreadable(chars, kTag, kName)) return kirojni::kResultNoMemory;
            kirojni::copyText(c.preferenceText, sizeof c.preferenceText, kMaxPreferenceChars,
                              chars.c_str());
        }
    }

    // Passed to the stack even when metadata is null; it then has length 0 and zeroed data.
    zelKIRO_firmwareMetadata_t record;
    std::memset(&record, 0, sizeof record);
    if (metadata != nullptr) {
        kirojni::ByteArrayReader bytes(env, metadata);
        // Metadata that does not fit is refused, not shortened; the test also bounds the memcpy
        // into record.data.
        if (bytes.length() > sizeof record.data) {
            KIRO_LOGE(kTag, "%s: firmware preference metadata is invalid", kName);
            return kirojni::kResultTooLong;
        }
        if (bytes.failed()) {
            KIRO_LOGE(kTag, "%s: failed to allocate firmware preference metadata is null", kName);
            return kirojni::kResultNoMemory;
        }
        record.length = static_cast<uint32_t>(bytes.size());
        std::memcpy(record.data, bytes.data(), bytes.size());
    }
    return firmware()->getFirmwarePreference(static_cast<uint8_t>(clientId),
                                             static_cast<uint16_t>(handle), info.get(), &record);
}

// Each descriptor must match its function's parameters after the first two, since reinterpret_cast
// hides a mismatch from the compiler. For startComponentUpdateNative the descriptor stands for
// clientId, handle, name, value, version, versionIs16Bit and signature, in that order.
// classDfuInitNative takes a jclass, so its managed declaration has to be static.
const JNINativeMethod kMethods[] = {
    {"classDfuInitNative", "()V", reinterpret_cast<void*>(classDfuInitNative)},
    {"initDfuNative", "()Z", reinterpret_cast<void*>(initDfuNative)},
    {"getFirmwareInformationNative", "(II)I",
     reinterpret_cast<void*>(getFirmwareInformationNative)},
    {"startComponentUpdateNative", "(IILjava/lang/String;IIZLjava/lang/String;)I",
     reinterpret_cast<void*>(startComponentUpdateNative)},
    {"updateComponentNative", "(II[B)I", reinterpret_cast<void*>(updateComponentNative)},
    {"commitFirmwareNative", "(IIILjava/lang/String;Ljava/lang/String;[I[Ljava/lang/String;IZ)I",
     reinterpret_cast<void*>(commitFirmwareNative)},
    {"getFirmwarePreferenceNative",
     "(IIILjava/lang/String;Ljava/lang/String;[I[Ljava/lang/String;[I[Ljava/lang/String;I[B)I",
     reinterpret_cast<void*>(getFirmwarePreferenceNative)},
};

} // namespace

int register_android_server_dfu(JNIEnv* env) {
    return jniRegisterNativeMethods(env, kClass, kMethods, NELEM(kMethods));
}

} // namespace android
