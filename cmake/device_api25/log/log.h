/* liblog's macros as the device has them (the ones the product uses). */
#pragma once

#include <android/log.h>

#ifndef LOG_TAG
/* A source sets its own tag by defining LOG_TAG before this header is included. */
#define LOG_TAG NULL
#endif

/* Pastes the prefix onto the priority, so LOG_WARN becomes ANDROID_LOG_WARN. */
#define ALOG(priority, tag, ...) __android_log_print(ANDROID_##priority, tag, __VA_ARGS__)
#define ALOGV(...) ((void)ALOG(LOG_VERBOSE, LOG_TAG, __VA_ARGS__))
#define ALOGD(...) ((void)ALOG(LOG_DEBUG, LOG_TAG, __VA_ARGS__))
#define ALOGI(...) ((void)ALOG(LOG_INFO, LOG_TAG, __VA_ARGS__))
#define ALOGW(...) ((void)ALOG(LOG_WARN, LOG_TAG, __VA_ARGS__))
#define ALOGE(...) ((void)ALOG(LOG_ERROR, LOG_TAG, __VA_ARGS__))
#define LOG_ALWAYS_FATAL(...) (__android_log_assert(NULL, LOG_TAG, __VA_ARGS__))
/* Evaluates the condition once and passes its source text to the assert call, which ends the
   process. */
#define LOG_ALWAYS_FATAL_IF(cond, ...) \
    ((cond) ? __android_log_assert(#cond, LOG_TAG, __VA_ARGS__) : (void)0)
