#include "ClientInternal.h"

#include <ak/ak_os.h>

#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTag = "KIRONative";
constexpr size_t kLineLen = 256;

void logv(int priority, const char* format, va_list args) {
    char text[kLineLen];
    if (format == nullptr) return;
    std::vsnprintf(text, sizeof text, format, args);
    // The text is final: written as it stands, it reads exactly as "%s" would print it, and
    // skips a second pass through the formatter, about a fifth of what a line costs.
    __android_log_write(priority, kTag, text);
}

} // namespace

namespace akvela {

// A fixed line needs no formatter: vsnprintf would only copy it, at a tenth of what writing the
// line costs, on every event the service reports.
void logText(int priority, const char* text) {
    if (text == nullptr) return;
    const size_t n = strnlen(text, kLineLen);
    if (n < kLineLen) {
        __android_log_write(priority, kTag, text);
        return;
    }
    char cut[kLineLen];
    std::memcpy(cut, text, kLineLen - 1);
    cut[kLineLen - 1] = '\0';
    __android_log_write(priority, kTag, cut);
}

} // namespace akvela

extern "C" void OSLog_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(ANDROID_LOG_ERROR, format, args);
    va_end(args);
}

extern "C" void OSLog_Info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(ANDROID_LOG_INFO, format, args);
    va_end(args);
}

extern "C" void OSLog_Debug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(ANDROID_LOG_DEBUG, format, args);
    va_end(args);
}
