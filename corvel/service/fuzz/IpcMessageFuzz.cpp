// The body of a pairing IPC message as a receiver reads it from another process: the length
// slot and the payload after the sender's binder.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdlib>

#include <binder/Parcel.h>

#include "android/CorvelIPCWire.h"
#include "corvel_osal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Beyond the largest message a 16-bit length can announce there is nothing new to reach.
    if (size > 65536 + 8) return 0;
    android::Parcel parcel;
    if (parcel.setData(data, size) != android::OK) return 0;

    corvelOsal_serializer_t serializer;
    corvelOsal_serializerInit(&serializer);
    int32_t err = 0;
    const auto result = android::corvelipc::readPayload(parcel, &serializer, &err);
    if (result == android::corvelipc::PayloadError::kNone) {
        // What was taken is exactly the announced count of bytes after the slot.
        const size_t length = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
        if (length == 0 || serializer.next_add != length || size < 4 + length ||
            memcmp(serializer.data, data + 4, length) != 0) {
            abort();
        }
    } else if (serializer.next_add != 0 || err == 0) {
        abort();
    }
    corvelOsal_serializerDeinit(&serializer);
    return 0;
}
