// The proxy side of IAndroidBLEScanCallback: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IAndroidBLEScanCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpAndroidBLEScanCallback : public android::BpInterface<IAndroidBLEScanCallback> {
public:
    explicit BpAndroidBLEScanCallback(const android::sp<android::IBinder>& remote);
    ~BpAndroidBLEScanCallback() override = default;

    android::binder::Status onBatchScanResults(
        const std::vector<android::bluetooth::le::ScanResult>& results) override;
    android::binder::Status onScanFailed(int32_t errorCode) override;
    android::binder::Status onScanResult(int32_t callbackType,
        const android::bluetooth::le::ScanResult& result) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
