/*
 * Hands the events of a BLE scan, which arrive as binder calls, to three plain functions given at
 * construction. Each handler logs its name, calls its function if there is one and answers ok
 * either way, so the calling side cannot tell whether anybody listened.
 */
#include <com/talvane/quillet/internal/AndroidBLEScanCallbackImpl.h>

#include <android/log.h>

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

using android::binder::Status;
using android::bluetooth::le::ScanResult;

namespace {
constexpr const char* kTag = "AndroidBLEScanCallbackImpl";
}

// Each function may be empty. The handlers test before they call, because calling an empty
// std::function throws std::bad_function_call.
AndroidBLEScanCallbackImpl::AndroidBLEScanCallbackImpl(
        const std::function<void(const std::vector<ScanResult>&)>& onBatchScanResults,
        const std::function<void(int)>& onScanFailed,
        const std::function<void(int, const ScanResult&)>& onScanResult)
    : mOnBatchScanResults(onBatchScanResults),
      mOnScanFailed(onScanFailed),
      mOnScanResult(onScanResult) {}

Status AndroidBLEScanCallbackImpl::onBatchScanResults(const std::vector<ScanResult>& results) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "onBatchScanResults");
    if (mOnBatchScanResults) {
        mOnBatchScanResults(results);
    }
    return Status::ok();
}

Status AndroidBLEScanCallbackImpl::onScanFailed(int32_t errorCode) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "onScanFailed");
    if (mOnScanFailed) {
        mOnScanFailed(errorCode);
    }
    return Status::ok();
}

Status AndroidBLEScanCallbackImpl::onScanResult(int32_t callbackType, const ScanResult& result) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "onScanResult");
    if (mOnScanResult) {
        // The client gets the very reference this call received, so it must copy what it wants to
        // keep.
        mOnScanResult(callbackType, result);
    }
    return Status::ok();
}

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com
