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

    // The process's VM: the one given to setJavaVM, else the VM that libjvm reports as created
    // in this process (found at run time, so this library does not link libjvm), else null.
    static JavaVM* getJavaVM();

    // Records the VM, typically from JNI_OnLoad or from a test that created one. Null forgets it.
    static void setJavaVM(JavaVM* vm);

    AndroidRuntime() = delete;
};

} // namespace android
