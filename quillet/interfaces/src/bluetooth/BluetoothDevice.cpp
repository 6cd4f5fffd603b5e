/*
 * Moves a device address between a std::string and a parcel, where it travels as a single UTF-16
 * string.
 */
#include <android/bluetooth/BluetoothDevice.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace android {
namespace bluetooth {

using com::talvane::quillet::interfaces::internal::toUtf16;
using com::talvane::quillet::interfaces::internal::toUtf8;

BluetoothDevice::BluetoothDevice(const std::string& address) : address(address) {}

// A constructor has no status to return; after a null parcel or a failed read, address keeps its
// initial value.
BluetoothDevice::BluetoothDevice(const android::Parcel* parcel) {
    readFromParcel(parcel);
}

android::status_t BluetoothDevice::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    return parcel->writeString16(toUtf16(address));
}

android::status_t BluetoothDevice::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::String16 text;
    android::status_t result = parcel->readString16(&text);
    // address is assigned only after the read succeeds, so a failure keeps the old text.
    if (result != android::OK) return result;
    address = toUtf8(text);
    return android::OK;
}

} // namespace bluetooth
} // namespace android
