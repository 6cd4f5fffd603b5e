/*
 * Receives binder callbacks for IP changes and for SimProxy results and directives, and hands them
 * to the std::function given at construction. Each adapter keeps its function for its own lifetime
 * and ends its callback in deliver(), whose Status goes back to the binder caller. The event and
 * publish results share deliverOutcome(), which logs first. The IP callback converts its UTF-16
 * texts to UTF-8 before logging and delivery, while a directive is forwarded as it came.
 */
#include <com/talvane/quillet/internal/NativeIPMonitorCallback.h>
#include <com/talvane/quillet/internal/SimProxyDirectiveCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyEventStatusCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyPublishStatusCallbackImpl.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include <android/log.h>

#include "ClientDelivery.h"

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

using android::binder::Status;
using interfaces::SimProxyDirective;
using interfaces::SimProxyEventResult;
using interfaces::SimProxyPublishResult;
using interfaces::internal::toUtf8;

namespace {

// Both outcome records carry a code and a retryable flag, logged before the client sees them.
template <typename Outcome>
Status deliverOutcome(const char* tag, const char* format,
                      const std::function<void(const Outcome&)>& callback, const Outcome& value) {
    // The format is passed in, so it must hold exactly two %d, code first and flag second. Code 7
    // with the retryable flag set prints 7 and 1.
    __android_log_print(ANDROID_LOG_DEBUG, tag, format, static_cast<int>(value.getCode()),
                        value.isRetryable() ? 1 : 0);
    // The null second argument stands where onDirective() passes its log text; the outcome line is
    // already written by now, even when the callback is empty.
    return deliver(tag, nullptr, callback, value);
}

} // namespace

NativeIPMonitorCallback::NativeIPMonitorCallback(
        std::function<void(int, std::string, std::string)> callback)
    : mCallback(std::move(callback)) {}

Status NativeIPMonitorCallback::onIPChanged(int32_t value, const android::String16& ipAddress,
                                            const android::String16& netState) {
    const char* tag = "NativeIPMonitorCallback";
    // These locals own the bytes that the log call reads through c_str(), and the client gets the
    // same converted texts. The integer is passed on but not logged.
    std::string address = toUtf8(ipAddress);
    std::string state = toUtf8(netState);
    __android_log_print(
            ANDROID_LOG_DEBUG, tag,
            "msg=receivedCallbackFromQuilletIPMonitorService, ipAddress=%s, netState=%s",
            address.c_str(), state.c_str());
    return deliver(tag, nullptr, mCallback, value, address, state);
}

SimProxyEventStatusCallbackImpl::SimProxyEventStatusCallbackImpl(
        std::function<void(const SimProxyEventResult&)> callback)
    : mCallback(std::move(callback)) {}

Status SimProxyEventStatusCallbackImpl::onResult(const SimProxyEventResult& value) {
    return deliverOutcome("SimProxyEventStatusCallbackImpl",
                          "receivedEventWithCode=%d, isRetryable=%d\n", mCallback, value);
}

SimProxyPublishStatusCallbackImpl::SimProxyPublishStatusCallbackImpl(
        std::function<void(const SimProxyPublishResult&)> callback)
    : mCallback(std::move(callback)) {}

Status SimProxyPublishStatusCallbackImpl::onResult(const SimProxyPublishResult& value) {
    return deliverOutcome("SimProxyPublishStatusCallbackImpl",
                          "receivedPublishResultWithCode=%d, isRetryable=%d\n", mCallback, value);
}

SimProxyDirectiveCallbackImpl::SimProxyDirectiveCallbackImpl(
        std::function<void(const SimProxyDirective&)> callback)
    : mCallback(std::move(callback)) {}

Status SimProxyDirectiveCallbackImpl::onDirective(const SimProxyDirective& value) {
    return deliver("SimProxyDirectiveCallbackImpl", "receivedDirective", mCallback, value);
}

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com
