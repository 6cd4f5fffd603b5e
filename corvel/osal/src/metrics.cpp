// Metrics records. The device's metrics extension is not available here, so records go to a
// sink of the layer's own: one platform log line per record, under a tag of its own, so that
// they can be collected and checked apart from the layer's messages.

#include "corvel_osal.h"
#include "osal_log.h"

#include <android/log.h>

#include <cinttypes>

namespace {

constexpr const char* kMetricsTag = "corvel_metrics";

} // namespace

extern "C" {

void corvelOsal_logMetrics(const char* text_1, const char* text_2, int64_t value,
                           const char* text_3, const char* text_4, const char* extra_1,
                           const char* extra_2) {
    if (text_1 == nullptr || text_2 == nullptr || text_3 == nullptr || text_4 == nullptr) {
        CORVEL_OSAL_LOGE("corvelOsal_logMetrics: invalid parameters");
        return;
    }
    // The extra-data record, when there is one, is its key and value.
    const char* extraKey = extra_1 != nullptr ? extra_1 : "";
    const char* extraSeparator = extra_1 != nullptr ? "=" : "";
    const char* extraValue = extra_1 != nullptr && extra_2 != nullptr ? extra_2 : "";
    __android_log_print(ANDROID_LOG_INFO, kMetricsTag,
                        "%s|%s|%s|%s|%s|%s|%" PRId64 "|%s|%s|%s%s%s|%d|%d", "corvel_metric",
                        "k3guimuk", "0xi9/9/27798938", "conn_corvel", text_1, text_2, value, text_3,
                        text_4, extraKey, extraSeparator, extraValue, 0, 1);
}

} // extern "C"
