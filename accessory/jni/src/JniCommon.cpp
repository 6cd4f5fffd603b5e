/*
 * Binds the managed objects that receive events, looks up their callback methods, and carries
 * bytes and text between native fields and managed arrays. A bind puts a global reference into a
 * ManagedReceiver under its lock; a callback then takes its own local reference through
 * ReceiverRef, under the same lock, and uses that for the call. Failed JNI calls are handled alike
 * throughout: the pending exception is cleared, and the caller learns of the failure from a null,
 * a false or a failed() flag.
 */
#include "JniCommon.h"

#include <algorithm>
#include <cstring>

namespace android {
namespace kirojni {

void clearPending(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

namespace {

// Callbacks copy the reference under the same lock, so once it is swapped out no callback can
// still be about to copy it, and those that did hold copies of their own.
void replaceInstance(JNIEnv* env, ManagedReceiver& receiver, jobject instance) {
    jobject old;
    {
        std::lock_guard<std::mutex> guard(receiver.lock);
        old = receiver.instance;
        receiver.instance = instance;
    }
    // Deleted outside the lock, which is enough because the old reference can no longer be reached
    // through the receiver.
    if (old != nullptr) env->DeleteGlobalRef(old);
}

} // namespace

bool bindInstance(JNIEnv* env, ManagedReceiver& receiver, const BindMessages& m) {
    if (m.nativeName != nullptr) KIRO_LOGI(m.tag, "%s: ", m.nativeName);
    // Unbinding first means a failed bind leaves no receiver at all, rather than events still
    // going to the previous object.
    replaceInstance(env, receiver, nullptr);

    ScopedLocalRef<jclass> clazz(env, env->FindClass(m.className));
    jmethodID getInstance = nullptr;
    if (clazz.get() != nullptr)
        getInstance = env->GetStaticMethodID(clazz.get(), "getInstance", m.getInstanceSignature);
    // Covers both a missing class and a missing method. With the class missing, GetStaticMethodID
    // is skipped, as it may not be called with an exception pending.
    if (getInstance == nullptr) {
        clearPending(env);
        KIRO_LOGE(m.tag, m.missingFormat, m.missingLine);
        return false;
    }

    ScopedLocalRef<jobject> object(env, env->CallStaticObjectMethod(clazz.get(), getInstance));
    // A thrown exception or a null instance would leave every later callback without a
    // receiver, so both count as "no instance".
    bool threw = env->ExceptionCheck();
    // The result of ExceptionCheck() is kept first because clearing erases it, and clearing has to
    // come before IsInstanceOf() is called.
    clearPending(env);
    // The null test is needed on its own: JNI's IsInstanceOf() answers true for a null object.
    if (threw || object.get() == nullptr || !env->IsInstanceOf(object.get(), clazz.get())) {
        KIRO_LOGE(m.tag, m.notInstanceFormat, m.notInstanceLine);
        return false;
    }
    // The local reference ends with this function, so the receiver gets a global one, usable from
    // other threads.
    replaceInstance(env, receiver, env->NewGlobalRef(object.get()));
    return true;
}

bool bindFeature(JNIEnv* env, ManagedReceiver& receiver, const char* tag, const char* nativeName,
                 const char* className, const char* getInstanceSignature, int missingLine,
                 int notInstanceLine) {
    // The two numbers only fill the %d of the messages; discovery, for example, passes 180 and
    // 186.
    const BindMessages messages = {
        tag,
        nativeName,
        className,
        getInstanceSignature,
        "Failed to retrieve getInstance() methodID @ line %d",
        missingLine,
        "Failed to retrieve getInstance() object methodID @ line %d",
        notInstanceLine,
    };
    return bindInstance(env, receiver, messages);
}

void ReceiverRef::acquire(JNIEnv* env, const ManagedReceiver& receiver) {
    // Runs before mEnv changes, because release() deletes the held reference through the env that
    // made it.
    release();
    mEnv = env;
    std::lock_guard<std::mutex> guard(receiver.lock);
    if (receiver.instance != nullptr) mRef = env->NewLocalRef(receiver.instance);
}

void ReceiverRef::release() {
    if (mRef != nullptr) mEnv->DeleteLocalRef(mRef);
    mRef = nullptr;
}

jmethodID lookupMethod(JNIEnv* env, jclass clazz, const char* tag, const char* name,
                       const char* signature) {
    jmethodID id = env->GetMethodID(clazz, name, signature);
    if (id == nullptr) {
        clearPending(env);
        KIRO_LOGE(tag, "Unable to find callback method %s %s", name, signature);
    }
    return id;
}

void storeMethod(std::atomic<jmethodID>& slot, JNIEnv* env, jclass clazz, const char* tag,
                 const char* name, const char* signature) {
    // A failed lookup stores null as well, so repeating the lookup replaces an earlier ID instead
    // of keeping it.
    slot.store(lookupMethod(env, clazz, tag, name, signature), std::memory_order_release);
}

jbyteArray newByteArray(JNIEnv* env, const void* bytes, size_t length, const char* tag,
                        const char* format, const char* handlerName) {
    jbyteArray array = nullptr;
    // A length above INT32_MAX would not fit jsize, so the allocation is skipped and the null
    // array takes the same failure path as a refused one.
    if (length <= static_cast<size_t>(INT32_MAX)) array = env->NewByteArray(static_cast<jsize>(length));
    if (array == nullptr) {
        clearPending(env);
        KIRO_LOGE(tag, format, handlerName);
        return nullptr;
    }
    // With length 0 nothing is copied, so bytes may be null then; deliverReceived relies on this
    // for empty payloads.
    if (length > 0)
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(length),
                                static_cast<const jbyte*>(bytes));
    return array;
}

jbyteArray newTextArray(JNIEnv* env, const char* field, size_t capacity, const char* tag,
                        const char* format, const char* handlerName) {
    // strnlen stops at the terminator or at the field's end: in a 16-byte field "abc" gives 3
    // bytes, and a full field without terminator gives 16.
    return newByteArray(env, field, strnlen(field, capacity), tag, format, handlerName);
}

UtfString::UtfString(JNIEnv* env, jstring string) : mEnv(env), mString(string) {
    if (string == nullptr) return;
    mChars = env->GetStringUTFChars(string, nullptr);
    // mChars stays null while mString is set, which is what failed() reports.
    if (mChars == nullptr) clearPending(env);
}

UtfString::~UtfString() {
    if (mChars != nullptr) mEnv->ReleaseStringUTFChars(mString, mChars);
}

bool unreadable(const UtfString& text, const char* tag, const char* name) {
    if (!text.failed()) return false;
    KIRO_LOGE(tag, "%s: the managed string could not be read", name);
    return true;
}

void copyText(char* field, size_t capacity, size_t maxChars, const char* text) {
    // Zeroed before the null test, so a null text leaves an empty field and a short one leaves no
    // old bytes behind it.
    std::memset(field, 0, capacity);
    if (text == nullptr) return;
    // With capacity 16 and maxChars 15, a 20-character text is cut to 15 bytes and the last byte
    // stays 0.
    size_t n = strnlen(text, std::min(maxChars, capacity));
    std::memcpy(field, text, n);
}

AddressCopy copyAddress(JNIEnv* env, jbyteArray address) {
    AddressCopy copy;
    ByteArrayReader reader(env, address);
    // A null array and an unreadable one both come back with present false, so callers cannot tell
    // them apart from the copy.
    if (reader.data() == nullptr) return copy;
    // Four bytes fill the first four places and leave two zeros; of eight bytes, the first six are
    // taken.
    std::memcpy(copy.bytes, reader.data(), std::min(reader.size(), sizeof copy.bytes));
    copy.present = true;
    return copy;
}

} // namespace kirojni
} // namespace android
