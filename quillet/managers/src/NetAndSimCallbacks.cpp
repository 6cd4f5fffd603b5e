#include <com/talvane/quillet/internal/NativeIPMonitorCallback.h>
#include <com/talvane/quillet/internal/SimProxyDirectiveCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyEventStatusCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyPublishStatusCallbackImpl.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include <android/log.h>

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

using android::binder::Status;
using interfaces::SimProxyDirective;
using interfaces::SimProxyEventResult;
using interfaces::SimProxyPublishResult;
using interfaces::internal::toUtf8;

NativeIPMonitorCallback::NativeIPMonitorCallback(
        std::function<void(int, std::string, std::string)> callback)
    : mCallback(std::move(callback)) {}

Status NativeIPMonitorCallback::onIPChanged(int32_t value, const android::String16& ipAddress,
                                            const android::String16& netState) {
    const char* tag = "NativeIPMonitorCallback";
    std::string address = toUtf8(ipAddress);
    std::string state = toUtf8(netState);
    __android_log_print(
            ANDROID_LOG_DEBUG, tag,
            "msg=receivedCallbackFromQuilletIPMonitorService, ipAddress=%s, netState=%s",
            address.c_str(), state.c_str());
    if (!mCallback) {
        __android_log_print(ANDROID_LOG_WARN, tag, "invalidCallback");
        return Status::ok();
    }
    mCallback(value, address, state);
    return Status::ok();
}

SimProxyEventStatusCallbackImpl::SimProxyEventStatusCallbackImpl(
        std::function<void(const SimProxyEventResult&)> callback)
    : mCallback(std::move(callback)) {}

Status SimProxyEventStatusCallbackImpl::onResult(const SimProxyEventResult& value) {
    const char* tag = "SimProxyEventStatusCallbackImpl";
    __android_log_print(ANDROID_LOG_DEBUG, tag, "receivedEventWithCode=%d, isRetryable=%d\n",
                        static_cast<int>(value.getCode()), value.isRetryable() ? 1 : 0);
    if (!mCallback) {
        __android_log_print(ANDROID_LOG_WARN, tag, "invalidCallback");
        return Status::ok();
    }
    mCallback(value);
    return Status::ok();
}

SimProxyPublishStatusCallbackImpl::SimProxyPublishStatusCallbackImpl(
        std::function<void(const SimProxyPublishResult&)> callback)
    : mCallback(std::move(callback)) {}

Status SimProxyPublishStatusCallbackImpl::onResult(const SimProxyPublishResult& value) {
    const char* tag = "SimProxyPublishStatusCallbackImpl";
    __android_log_print(ANDROID_LOG_DEBUG, tag,
                        "receivedPublishResultWithCode=%d, isRetryable=%d\n",
                        static_cast<int>(value.getCode()), value.isRetryable() ? 1 : 0);
    if (!mCallback) {
        __android_log_print(ANDROID_LOG_WARN, tag, "invalidCallback");
        return Status::ok();
    }
    mCallback(value);
    return Status::ok();
}

SimProxyDirectiveCallbackImpl::SimProxyDirectiveCallbackImpl(
        std::function<void(const SimProxyDirective&)> callback)
    : mCallback(std::move(callback)) {}

Status SimProxyDirectiveCallbackImpl::onDirective(const SimProxyDirective& value) {
    const char* tag = "SimProxyDirectiveCallbackImpl";
    __android_log_print(ANDROID_LOG_DEBUG, tag, "receivedDirective");
    if (!mCallback) {
        __android_log_print(ANDROID_LOG_WARN, tag, "invalidCallback");
        return Status::ok();
    }
    mCallback(value);
    return Status::ok();
}

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com
