// The part of android_runtime's AndroidRuntime that native libraries reach: the process's VM is
// the runtime's own, so nothing here sets it.
#pragma once

#include <nativehelper/jni.h>

namespace android {

class AndroidRuntime {
public:
    static int registerNativeMethods(JNIEnv* env, const char* className,
                                     const JNINativeMethod* gMethods, int numMethods);
    static JavaVM* getJavaVM();
    static JNIEnv* getJNIEnv();
};

}  // namespace android
