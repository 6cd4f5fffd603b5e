// Corvel pairing messages between the managed side and the stack.
#include "Delivery.h"

#include <cstring>

namespace android {
namespace {

constexpr const char* kTag = "KiroNativeJNI";
constexpr const char* kClass = "com/talvane/server/talvanekiro/CorvelManager";

kirojni::ManagedReceiver sManager;
enum Method { kMsgReceived, kMsgSent };
// Entry i must belong to the Method constant with value i, since the handlers index sMethods with
// that enum and lookup() stores the ids in table order.
const kirojni::CallbackMethod kCallbacks[] = {
    {"corvelMsgReceivedCallback", "(II[B)V"},
    {"corvelMsgSentCallback", "(III)V"},
};
kirojni::CallbackMethods<2> sMethods(kTag, kCallbacks);

const zelKIRO_corvelInterface_t* corvel() {
    return zelKIRO_getCorvelInterfaces();
}

void CorvelMsgReceived_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                          zelKIRO_corvelMsg_t* message) {
    constexpr const char* kName = "CorvelMsgReceived_cb";
    kirojni::Delivery delivery(kTag, kName);
    if (!delivery) return;
    if (message == nullptr) {
        KIRO_LOGE(kTag, "%s: cv_msg is NULL", kName);
        return;
    }
    // A length beyond the record's 200 bytes is a corrupt record: drop it rather than read on.
    if (message->length > sizeof message->message) {
        KIRO_LOGE(kTag, "%s: cv_msg length %u exceeds %zu", kName, message->length,
                  sizeof message->message);
        return;
    }
    // Comes after the record checks, so a bad record is reported as such even while no receiver is
    // bound.
    if (!delivery.reach(sManager, sMethods[kMsgReceived])) return;
    JNIEnv* env = delivery.env();
    // Copies just length bytes into a new Java array: a 5-byte message gives a byte[5], not the
    // whole 200-byte buffer.
    ScopedLocalRef<jbyteArray> bytes(
        env, kirojni::newByteArray(env, message->message, message->length, kTag,
                                   "Corvel message allocation failed in %s", kName));
    if (bytes.get() == nullptr) return;
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), bytes.get());
}

void CorvelMsgSent_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                      zelKIRO_status_t status) {
    kirojni::Delivery delivery(kTag, "CorvelMsgSent_cb");
    // The left test has to come first: on the wrong thread the environment is null, and reach()
    // would use it.
    if (!delivery || !delivery.reach(sManager, sMethods[kMsgSent])) return;
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle),
                  static_cast<jint>(status));
}

void classCorvelInitNative(JNIEnv* env, jclass clazz) {
    sMethods.lookup(env, clazz);
}

// The manager is bound before the callbacks are handed over, so an event that follows init() at
// once finds a receiver; a failed bind registers nothing. classCorvelInitNative has to have run as
// well, because reach() drops events whose method id is null.
jboolean initCorvelNative(JNIEnv* env, jobject) {
    if (!kirojni::bindFeature(env, sManager, kTag, "initCorvelNative", kClass,
                              "()Lcom/talvane/server/talvanekiro/CorvelManager;",
                              153, 159))
        return JNI_FALSE;
    zelKIRO_corvelCallbacks_t callbacks;
    callbacks.message_received_cb = CorvelMsgReceived_cb;
    callbacks.message_sent_cb = CorvelMsgSent_cb;
    corvel()->init(&callbacks, 0);
    return JNI_TRUE;
}

jint sendCorvelMsgNative(JNIEnv* env, jobject, jint clientId, jint handle, jbyteArray message) {
    constexpr const char* kName = "sendCorvelMsgNative";
    kirojni::ByteArrayReader bytes(env, message);
    if (bytes.length() > ZELKIRO_CORVEL_MSG_LEN) {
        KIRO_LOGE(kTag, "%s: corvel msg is invalid", kName);
        return kirojni::kResultTooLong;
    }
    if (bytes.data() == nullptr) {
        KIRO_LOGE(kTag, "%s: failed to allocate, cv_msg is null", kName);
        return kirojni::kResultNoMemory;
    }
    zelKIRO_corvelMsg_t record;
    // The record holds a fixed-size buffer, so the bytes after a short message would otherwise be
    // leftovers from the stack frame.
    std::memset(&record, 0, sizeof record);
    record.length = static_cast<uint16_t>(bytes.size());
    std::memcpy(record.message, bytes.data(), bytes.size());
    // clientId keeps its low 8 bits and handle its low 16, so a handle of 65537 would go out as 1.
    return corvel()->send(static_cast<uint8_t>(clientId), static_cast<uint16_t>(handle), &record);
}

const JNINativeMethod kMethods[] = {
    {"classCorvelInitNative", "()V", reinterpret_cast<void*>(classCorvelInitNative)},
    {"initCorvelNative", "()Z", reinterpret_cast<void*>(initCorvelNative)},
    {"sendCorvelMsgNative", "(II[B)I", reinterpret_cast<void*>(sendCorvelMsgNative)},
};

} // namespace

// Must run before managed code calls these natives: they sit in an unnamed namespace, so the
// runtime cannot find them by symbol name.
int register_android_server_corvel(JNIEnv* env) {
    return jniRegisterNativeMethods(env, kClass, kMethods, NELEM(kMethods));
}

} // namespace android
