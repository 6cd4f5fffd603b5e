// The part of the managed runtime's glue that native libraries use: the process's JavaVM and the
// calling thread's JNIEnv.
#pragma once

#include <nativehelper/jni.h>

namespace android {

class AndroidRuntime {
public:
    // The calling thread's environment, or null when no VM is known or the thread is not
    // attached to it. Never attaches the thread itself.
    static JNIEnv* getJNIEnv();

    // The process's VM: the one a test recorded (android_runtime_host/JavaVM.h), else the VM
    // that libjvm reports as created in this process (found at run time, so this library does not
    // link libjvm), else null.
    static JavaVM* getJavaVM();

    AndroidRuntime() = delete;
};

} // namespace android
