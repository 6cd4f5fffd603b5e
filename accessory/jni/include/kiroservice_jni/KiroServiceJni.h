// Entry points of the accessory service's native bridge. The runtime calls JNI_OnLoad when the
// service process loads the library; the accessory stack calls the callbacks below, always on its
// one callback thread (anything arriving on another thread is dropped with a log line).
#pragma once

#include <libkiro/zelKIRO.h>
#include <nativehelper/jni.h>

#include <cstdint>

// The library exports only the names declared here.
#define KIRO_JNI_EXPORT __attribute__((visibility("default")))

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

namespace android {

// Each registers the natives of one managed class and returns the registration result.
KIRO_JNI_EXPORT int register_android_server_KiroService(JNIEnv* env);
KIRO_JNI_EXPORT int register_android_bluetooth_bleadapter(JNIEnv* env);
KIRO_JNI_EXPORT int register_android_server_discovery(JNIEnv* env);
KIRO_JNI_EXPORT int register_android_server_corvel(JNIEnv* env);
KIRO_JNI_EXPORT int register_android_server_dfu(JNIEnv* env);
KIRO_JNI_EXPORT int register_android_server_bulkdata(JNIEnv* env);

// The environment of the thread attached as the stack's callback thread; null until the stack
// announced that thread.
KIRO_JNI_EXPORT JNIEnv* getCallbackEnv();

// Logs and clears an exception that a managed callback left pending.
KIRO_JNI_EXPORT void checkAndClearExceptionFromCallback(JNIEnv* env, const char* methodName);

// Callbacks given to the stack through its stack and custom-command callback sets.
KIRO_JNI_EXPORT void device_state_changed_callback(void* context, uint8_t clientId,
                                                   zelKIRO_status_t status,
                                                   zelKIRO_device_t* device,
                                                   zelKIRO_deviceState_t state);
KIRO_JNI_EXPORT void data_sent_callback(void* context, uint8_t clientId, uint16_t handle,
                                        zelKIRO_status_t status, uint8_t tag);
KIRO_JNI_EXPORT void data_received_callback(void* context, uint8_t clientId,
                                            zelKIRO_data_t* data);
KIRO_JNI_EXPORT void message_sent_callback(void* context, uint8_t clientId, uint16_t handle,
                                           zelKIRO_status_t status, uint8_t tag);
KIRO_JNI_EXPORT void message_received_callback(void* context, uint8_t clientId, uint16_t handle,
                                               uint16_t type, uint8_t length, uint8_t* bytes);

} // namespace android
