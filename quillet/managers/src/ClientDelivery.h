// How an adapter hands an event of a service to its client's function.
#pragma once

#include <utility>

#include <android/log.h>
#include <binder/Status.h>

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// The debug line first (when the adapter has one), then the client's function, or a warning when
// the client gave none. The service always gets an ok answer: what the client does with an event
// is no concern of the sender.
template <typename Fn, typename... Args>
android::binder::Status deliver(const char* tag, const char* debugText, const Fn& callback,
                                Args&&... args) {
    if (debugText != nullptr) {
        __android_log_print(ANDROID_LOG_DEBUG, tag, "%s", debugText);
    }
    if (!callback) {
        __android_log_print(ANDROID_LOG_WARN, tag, "invalidCallback");
        return android::binder::Status::ok();
    }
    callback(std::forward<Args>(args)...);
    return android::binder::Status::ok();
}

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com
