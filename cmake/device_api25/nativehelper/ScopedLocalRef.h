// ScopedLocalRef as the device has it: the environment is always given, nothing compares it with
// nullptr (use get()), and it can be neither copied nor moved.
#pragma once

#include <stddef.h>

#include <nativehelper/jni.h>

template <typename T>
class ScopedLocalRef {
public:
    ScopedLocalRef(JNIEnv* env, T localRef) : mEnv(env), mLocalRef(localRef) {}
    ~ScopedLocalRef() { reset(); }

    void reset(T ptr = NULL) {
        if (ptr != mLocalRef) {
            if (mLocalRef != NULL) mEnv->DeleteLocalRef(mLocalRef);
            mLocalRef = ptr;
        }
    }
    T release() __attribute__((warn_unused_result)) {
        T localRef = mLocalRef;
        mLocalRef = NULL;
        return localRef;
    }
    T get() const { return mLocalRef; }

private:
    JNIEnv* const mEnv;
    T mLocalRef;

    ScopedLocalRef(const ScopedLocalRef&);
    void operator=(const ScopedLocalRef&);
};
