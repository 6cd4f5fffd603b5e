// Scan results of one BLE scan, called by the Bluetooth proxy service.
#pragma once

#include <cstdint>
#include <vector>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <android/bluetooth/le/ScanResult.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class IAndroidBLEScanCallback : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_onBatchScanResults = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        TRANSACTION_onScanFailed = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        TRANSACTION_onScanResult = android::IBinder::FIRST_CALL_TRANSACTION + 2,
    };

    // "com.talvane.quillet.interfaces.IAndroidBLEScanCallback", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IAndroidBLEScanCallback> asInterface(
            const android::sp<android::IBinder>& binder);

    IAndroidBLEScanCallback() = default;
    ~IAndroidBLEScanCallback() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    // Scan results are read-only records: the proxy methods that carry one fail with
    // INVALID_OPERATION; only the service sends them.
    virtual android::binder::Status onBatchScanResults(
        const std::vector<android::bluetooth::le::ScanResult>& results) = 0;

    virtual android::binder::Status onScanFailed(int32_t errorCode) = 0;

    virtual android::binder::Status onScanResult(int32_t callbackType,
        const android::bluetooth::le::ScanResult& result) = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
