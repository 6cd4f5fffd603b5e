// Helpers shared by the bridge's managed classes: log lines, thread checks, instance binding and
// scoped access to managed arrays and strings.
#pragma once

#include <kiroservice_jni/KiroServiceJni.h>

#include <android/log.h>
#include <nativehelper/JNIHelp.h>
#include <nativehelper/ScopedLocalRef.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#define KIRO_LOGE(tag, ...) __android_log_print(ANDROID_LOG_ERROR, tag, __VA_ARGS__)
#define KIRO_LOGW(tag, ...) __android_log_print(ANDROID_LOG_WARN, tag, __VA_ARGS__)
#define KIRO_LOGI(tag, ...) __android_log_print(ANDROID_LOG_INFO, tag, __VA_ARGS__)
#define KIRO_LOGD(tag, ...) __android_log_print(ANDROID_LOG_DEBUG, tag, __VA_ARGS__)

namespace android {
namespace kirojni {

// The bridge's own failures, returned before the stack is called.
constexpr jint kResultNoMemory = 4;
constexpr jint kResultTooLong = 5;

// A managed class's receiver, from its getInstance(). Written by the init native, which may run
// again on any thread while a callback is delivering; callbacks reach it only through a
// ReceiverRef, so the rebind may delete its old global reference at once.
struct ManagedReceiver {
    mutable std::mutex lock;
    jobject instance = nullptr;  // global reference, guarded by lock
};

// A callback's own local reference to the receiver, taken under the receiver's lock: it stays
// valid for as long as the callback holds it, whatever rebinds happen meanwhile. Null when no
// receiver is bound.
class ReceiverRef {
public:
    ReceiverRef() = default;
    ReceiverRef(JNIEnv* env, const ManagedReceiver& receiver) { acquire(env, receiver); }
    ~ReceiverRef() { release(); }
    ReceiverRef(const ReceiverRef&) = delete;
    ReceiverRef& operator=(const ReceiverRef&) = delete;

    void acquire(JNIEnv* env, const ManagedReceiver& receiver);
    jobject get() const { return mRef; }
    operator jobject() const { return mRef; }

private:
    void release();

    JNIEnv* mEnv = nullptr;
    jobject mRef = nullptr;
};

struct BindMessages {
    const char* tag;
    const char* nativeName;  // logged as "%s: " first, when not null
    const char* className;
    const char* getInstanceSignature;
    const char* missingFormat;  // printf format with one %d, for a missing getInstance
    int missingLine;
    const char* notInstanceFormat;
    int notInstanceLine;
};

// Replaces the receiver by the object the class's static getInstance() returns. False, after
// logging, when getInstance is missing or gives no instance of the class.
bool bindInstance(JNIEnv* env, ManagedReceiver& receiver, const BindMessages& messages);

// bindInstance for a feature class: its init native is named first, and its two lines are the
// texts every feature class shares, with its own line numbers.
bool bindFeature(JNIEnv* env, ManagedReceiver& receiver, const char* tag, const char* nativeName,
                 const char* className, const char* getInstanceSignature, int missingLine,
                 int notInstanceLine);

// Looks up an instance method; a missing one is logged and left null, so that the events it
// would receive are dropped instead of calling through a null ID.
jmethodID lookupMethod(JNIEnv* env, jclass clazz, const char* tag, const char* name,
                       const char* signature);
void storeMethod(std::atomic<jmethodID>& slot, JNIEnv* env, jclass clazz, const char* tag,
                 const char* name, const char* signature);

// A new byte array holding the bytes, or null after logging format (with handlerName) and
// clearing the allocation failure.
jbyteArray newByteArray(JNIEnv* env, const void* bytes, size_t length, const char* tag,
                        const char* format, const char* handlerName);
// Text of a fixed-size field that may lack its terminator, without it.
jbyteArray newTextArray(JNIEnv* env, const char* field, size_t capacity, const char* tag,
                        const char* format, const char* handlerName);

// Clears a pending exception left by a failed JNI allocation or lookup, so that the thread can
// go on calling into the VM.
void clearPending(JNIEnv* env);

// Read-only elements of a managed primitive array, released without copying back. A null array
// reads as empty; failed() tells an array whose elements could not be had.
template <typename ArrayT, typename ElemT, ElemT* (JNIEnv::*Get)(ArrayT, jboolean*),
          void (JNIEnv::*Release)(ArrayT, ElemT*, jint)>
class ArrayReader {
public:
    ArrayReader(JNIEnv* env, ArrayT array) : mEnv(env), mArray(array) {
        if (array == nullptr) return;
        mLength = env->GetArrayLength(array);
        mElements = (env->*Get)(array, nullptr);
        if (mElements == nullptr) clearPending(env);
    }
    ~ArrayReader() {
        if (mElements != nullptr) (mEnv->*Release)(mArray, mElements, JNI_ABORT);
    }
    ArrayReader(const ArrayReader&) = delete;
    ArrayReader& operator=(const ArrayReader&) = delete;

    bool isNull() const { return mArray == nullptr; }
    bool failed() const { return mArray != nullptr && mElements == nullptr; }
    // The array's length, also when its elements could not be had.
    size_t length() const { return static_cast<size_t>(mLength); }
    // Number of readable elements: 0 for a null or unreadable array.
    size_t size() const { return mElements != nullptr ? static_cast<size_t>(mLength) : 0; }
    const ElemT* data() const { return mElements; }

private:
    JNIEnv* mEnv;
    ArrayT mArray;
    jsize mLength = 0;
    ElemT* mElements = nullptr;
};

using ByteArrayReader = ArrayReader<jbyteArray, jbyte, &JNIEnv::GetByteArrayElements,
                                    &JNIEnv::ReleaseByteArrayElements>;
using IntArrayReader =
    ArrayReader<jintArray, jint, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements>;
using ShortArrayReader = ArrayReader<jshortArray, jshort, &JNIEnv::GetShortArrayElements,
                                     &JNIEnv::ReleaseShortArrayElements>;

// True, after logging, when a managed array was given but its elements could not be had: the
// native then fails, or drops its event, rather than hand the stack an empty payload as if it
// were the caller's.
template <typename Reader>
bool unreadable(const Reader& reader, const char* tag, const char* name) {
    if (!reader.failed()) return false;
    KIRO_LOGE(tag, "%s: the managed array could not be read", name);
    return true;
}

inline const uint8_t* bytesOf(const ByteArrayReader& reader) {
    return reinterpret_cast<const uint8_t*>(reader.data());
}

// A managed string as modified UTF-8; a null string reads as empty. failed() tells a string
// whose characters could not be had.
class UtfString {
public:
    UtfString(JNIEnv* env, jstring string);
    ~UtfString();
    UtfString(const UtfString&) = delete;
    UtfString& operator=(const UtfString&) = delete;
    bool failed() const { return mString != nullptr && mChars == nullptr; }
    const char* c_str() const { return mChars != nullptr ? mChars : ""; }

private:
    JNIEnv* mEnv;
    jstring mString;
    const char* mChars = nullptr;
};

// As for arrays: a string that was given but could not be read fails the native, after logging,
// instead of reaching the stack as "" (a null string stays the caller's way of giving none).
bool unreadable(const UtfString& text, const char* tag, const char* name);

// Copies at most maxChars bytes of text into a zeroed field of capacity bytes, so that the
// field stays terminated whenever maxChars < capacity.
void copyText(char* field, size_t capacity, size_t maxChars, const char* text);

// A 6-byte transport address copied from a managed array: the stack reads exactly six bytes, so
// a shorter array is padded with zeros rather than read past its end.
struct AddressCopy {
    uint8_t bytes[ZELKIRO_ADDRESS_LEN] = {};
    bool present = false;
};
AddressCopy copyAddress(JNIEnv* env, jbyteArray address);

} // namespace kirojni
} // namespace android
