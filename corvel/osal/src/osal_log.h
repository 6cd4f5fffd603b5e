// Logging shared by the layer's modules: every message starts with "function(Lline): ".
#pragma once

#include "corvel_osal.h"

#define CORVEL_OSAL_TAG "corvel_osal"
// The HTTP client logs under the core's tag, since its transfers are the core's requests.
#define CORVEL_OSAL_HTTP_TAG "corvel_core"

#define CORVEL_OSAL_LOG_TAGGED(tag, level, format, ...) \
    corvelOsal_log((tag), (level), "%s(L%d): " format, __func__, __LINE__, ##__VA_ARGS__)

// Logs on behalf of another function: helpers that fail for a caller name the caller.
#define CORVEL_OSAL_LOG_AT(level, func, line, format, ...) \
    corvelOsal_log(CORVEL_OSAL_TAG, (level), "%s(L%d): " format, (func), (line), ##__VA_ARGS__)

#define CORVEL_OSAL_LOGD(format, ...) \
    CORVEL_OSAL_LOG_TAGGED(CORVEL_OSAL_TAG, CORVEL_OSAL_LOG_DEBUG, format, ##__VA_ARGS__)
#define CORVEL_OSAL_LOGI(format, ...) \
    CORVEL_OSAL_LOG_TAGGED(CORVEL_OSAL_TAG, CORVEL_OSAL_LOG_INFO, format, ##__VA_ARGS__)
#define CORVEL_OSAL_LOGW(format, ...) \
    CORVEL_OSAL_LOG_TAGGED(CORVEL_OSAL_TAG, CORVEL_OSAL_LOG_WARNING, format, ##__VA_ARGS__)
#define CORVEL_OSAL_LOGE(format, ...) \
    CORVEL_OSAL_LOG_TAGGED(CORVEL_OSAL_TAG, CORVEL_OSAL_LOG_ERROR, format, ##__VA_ARGS__)
