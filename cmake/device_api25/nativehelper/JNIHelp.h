/* libnativehelper's helpers as the device has them. */
#pragma once

#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <unistd.h>

#include <nativehelper/jni.h>

#ifndef NELEM
/* Works on real arrays only: for a pointer it would divide the pointer's size by the element's.
   The cast suits int parameters such as numMethods. */
#define NELEM(x) ((int)(sizeof(x) / sizeof((x)[0])))
#endif

#ifdef __cplusplus
extern "C" {
#endif

int jniRegisterNativeMethods(C_JNIEnv* env, const char* className, const JNINativeMethod* gMethods,
                             int numMethods);
/* Leaves the exception pending; native code goes on running and should return to Java soon. */
int jniThrowException(C_JNIEnv* env, const char* className, const char* msg);
/* Takes a va_list, so the caller does the va_start and va_end. */
int jniThrowExceptionFmt(C_JNIEnv* env, const char* className, const char* fmt, va_list args);
int jniThrowNullPointerException(C_JNIEnv* env, const char* msg);
int jniThrowRuntimeException(C_JNIEnv* env, const char* msg);
int jniThrowIOException(C_JNIEnv* env, int errnum);
/* Use the returned pointer, since the text need not be in buf. */
const char* jniStrError(int errnum, char* buf, size_t buflen);
jobject jniCreateFileDescriptor(C_JNIEnv* env, int fd);
int jniGetFDFromFileDescriptor(C_JNIEnv* env, jobject fileDescriptor);
void jniSetFileDescriptorOfFD(C_JNIEnv* env, jobject fileDescriptor, int value);
jobject jniGetReferent(C_JNIEnv* env, jobject ref);
jstring jniCreateString(C_JNIEnv* env, const jchar* unicodeChars, jsize len);
void jniLogException(C_JNIEnv* env, int priority, const char* tag, jthrowable exception);

#ifdef __cplusplus
}

/* In C++ a JNIEnv is a struct that holds the function table pointer, and the address of that
   member is what the C functions take. The differing pointer type also selects the C function, so
   this overload does not call itself. The overloads below work the same way. */
inline int jniRegisterNativeMethods(JNIEnv* env, const char* className,
                                    const JNINativeMethod* gMethods, int numMethods) {
    return jniRegisterNativeMethods(&env->functions, className, gMethods, numMethods);
}
inline int jniThrowException(JNIEnv* env, const char* className, const char* msg) {
    return jniThrowException(&env->functions, className, msg);
}
inline int jniThrowNullPointerException(JNIEnv* env, const char* msg) {
    return jniThrowNullPointerException(&env->functions, msg);
}
inline int jniThrowRuntimeException(JNIEnv* env, const char* msg) {
    return jniThrowRuntimeException(&env->functions, msg);
}
inline int jniThrowIOException(JNIEnv* env, int errnum) {
    return jniThrowIOException(&env->functions, errnum);
}
inline jobject jniGetReferent(JNIEnv* env, jobject ref) {
    return jniGetReferent(&env->functions, ref);
}
#endif
