// Serves scan callbacks from the Bluetooth proxy service by calling the client's functions.
#pragma once

#include <functional>
#include <vector>

#include <android/bluetooth/le/ScanResult.h>
#include <com/talvane/quillet/interfaces/BnAndroidBLEScanCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// One per scan. Runs on binder pool threads; always answers the service with an ok status. An
// empty function means the client does not want that kind of event: it is dropped.
class AndroidBLEScanCallbackImpl : public interfaces::BnAndroidBLEScanCallback {
public:
    AndroidBLEScanCallbackImpl(
            const std::function<void(const std::vector<android::bluetooth::le::ScanResult>&)>&
                    onBatchScanResults,
            const std::function<void(int)>& onScanFailed,
            const std::function<void(int, const android::bluetooth::le::ScanResult&)>&
                    onScanResult);

    android::binder::Status onBatchScanResults(
            const std::vector<android::bluetooth::le::ScanResult>& results) override;
    android::binder::Status onScanFailed(int32_t errorCode) override;
    android::binder::Status onScanResult(int32_t callbackType,
                                         const android::bluetooth::le::ScanResult& result) override;

private:
    std::function<void(const std::vector<android::bluetooth::le::ScanResult>&)> mOnBatchScanResults;
    std::function<void(int)> mOnScanFailed;
    std::function<void(int, const android::bluetooth::le::ScanResult&)> mOnScanResult;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
