// A remote Bluetooth device, known by its address.
#pragma once

#include <string>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {

class BluetoothDevice : public android::Parcelable {
public:
    BluetoothDevice() = default;
    BluetoothDevice(const std::string& address);
    // Default state, then readFromParcel; a failed read leaves the address empty.
    explicit BluetoothDevice(const android::Parcel* parcel);
    ~BluetoothDevice() override = default;

    BluetoothDevice(const BluetoothDevice&) = default;
    BluetoothDevice& operator=(const BluetoothDevice&) = default;

    // The address as String16.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; a failed read leaves the address unchanged.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    std::string address;
};

} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
