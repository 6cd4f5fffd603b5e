// The one way a stack callback reaches the managed side: the thread check, the receiver and
// method taken for this call, the call, and the exception check after it. Every handler of the
// bridge goes through it; what differs between handlers (names, log lines, arguments) is theirs.
#pragma once

#include "JniCommon.h"

#include <atomic>
#include <cstddef>

namespace android {
namespace kirojni {

// A callback method of a managed class, as its class-init native looks it up.
struct CallbackMethod {
    const char* name;
    const char* signature;
};

// The callback methods of one managed class, in the order of its table. Written by the
// class-init native, read by the handlers on the callback thread.
template <size_t N>
class CallbackMethods {
public:
    constexpr CallbackMethods(const char* tag, const CallbackMethod (&table)[N])
        : mTag(tag), mTable(table) {}
    CallbackMethods(const CallbackMethods&) = delete;
    CallbackMethods& operator=(const CallbackMethods&) = delete;

    // Looks up every method in table order; a missing one is logged and left null, so that the
    // events it would receive are dropped.
    void lookup(JNIEnv* env, jclass clazz) {
        for (size_t i = 0; i < N; ++i)
            storeMethod(mIds[i], env, clazz, mTag, mTable[i].name, mTable[i].signature);
    }
    const std::atomic<jmethodID>& operator[](size_t i) const { return mIds[i]; }

private:
    const char* mTag;
    const CallbackMethod (&mTable)[N];
    std::atomic<jmethodID> mIds[N] = {};
};

// The stack's own callbacks log one more line than the feature handlers when they arrive on a
// thread other than the callback thread.
enum class ThreadCheck { kHandler, kStackCallback };

// The thread check of every handler: the callback environment when the calling thread is the
// attached callback thread; otherwise null after logging the wrong-thread line(s) under tag.
JNIEnv* checkedCallbackEnv(const char* tag, const char* name, ThreadCheck check);

// One delivery of one event. Handlers check their records between the thread check and reach(),
// or after it, in the order their lines must come.
class Delivery {
public:
    // The thread check: false (operator bool) after logging the wrong-thread line(s) under tag.
    Delivery(const char* tag, const char* name, ThreadCheck check = ThreadCheck::kHandler);
    // On the thread that has just been attached as the callback thread: no check. A dropped
    // event is logged with dropName, a thrown exception with callbackName.
    Delivery(JNIEnv* env, const char* tag, const char* dropName, const char* callbackName);
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    explicit operator bool() const { return mEnv != nullptr; }
    JNIEnv* env() const { return mEnv; }
    // The name drops are logged with: the handler's own.
    const char* name() const { return mDropName; }

    // Takes this call's own reference to the receiver (under the receiver's lock, which is not
    // held during the call) and the method; false after logging when either is missing.
    bool reach(const ManagedReceiver& receiver, const std::atomic<jmethodID>& method);

    // Calls the method reached, then logs and clears what it threw: an exception left pending
    // would break every later call on the callback thread.
    template <typename... Args>
    void call(Args... args) {
        mEnv->CallVoidMethod(mReceiver.get(), mMethod, args...);
        checkAndClearExceptionFromCallback(mEnv, mCallbackName);
    }

private:
    JNIEnv* mEnv;
    const char* mTag;
    const char* mDropName;
    const char* mCallbackName;
    ReceiverRef mReceiver;
    jmethodID mMethod = nullptr;
};

} // namespace kirojni
} // namespace android
