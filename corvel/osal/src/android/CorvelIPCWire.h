// The raw parcel layout both halves of the pairing IPC speak. Peers on the device expect these
// exact bytes, so nothing here goes through the typed Parcel helpers:
//   status / client id: one raw 4-byte slot each;
//   message: the sender's binder, then the 16-bit length little-endian in a 4-byte slot (two
//   zero bytes follow it), then the payload padded with zeros to a multiple of 4.
#pragma once

#include <stdint.h>

#include <binder/IBinder.h>
#include <binder/Parcel.h>

#include "corvel_osal.h"

namespace android {
namespace corvelipc {

status_t writeInt32Slot(Parcel* parcel, int32_t value);
status_t readInt32Slot(const Parcel& parcel, int32_t* value);

// Writes a whole message. `length` bytes of `payload` are sent; the caller has checked that
// the length fits its limits.
status_t writeMessage(Parcel* parcel, const sp<IBinder>& sender, const uint8_t* payload,
                      uint16_t length);

// Which part of a message body could not be read.
enum class PayloadError {
    kNone,
    kLength,   // the length slot is missing
    kPayload,  // fewer bytes than announced, or an empty payload the serializer refuses
};

// Reads the length slot and the payload that follow the sender's binder and appends the
// payload to `serializer` (expected empty). On failure `*err` holds the status of the failed
// step and the serializer is left empty.
PayloadError readPayload(const Parcel& parcel, corvelOsal_serializer_t* serializer,
                         int32_t* err);

}  // namespace corvelipc
}  // namespace android
