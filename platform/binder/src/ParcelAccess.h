#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include <binder/Parcel.h>

#include "FlatBinder.h"

namespace android {
namespace internal {

// What the transport needs of a parcel beyond its public interface: the positions of the
// binder objects inside it, and a way to fill it from a received message.
class ParcelAccess {
public:
    using Objects = std::vector<std::pair<size_t, sp<IBinder>>>;

    // Offsets of the binder objects, in increasing order.
    static void objectOffsets(const Parcel& parcel, std::vector<uint32_t>* out);
    // Adds every binder the parcel holds to `out`, so a sender can keep them alive until the
    // receiver has taken its own references.
    static void collectBinders(const Parcel& parcel, std::vector<sp<IBinder>>* out);

    // Makes `parcel` hold `size` bytes at `data` with `objects` resolved already. With
    // `borrow` the parcel refers to the memory until it is changed or destroyed, so the
    // caller keeps it alive and unchanged for that long; otherwise it copies.
    static status_t setReceived(Parcel* parcel, const uint8_t* data, size_t size, bool borrow,
                                Objects objects);
};

// Turns a binder into its wire form: a local object gets its number in this process (and
// is registered for others to reach), a proxy names its owner's object.
void flattenBinder(const sp<IBinder>& binder, FlatBinder* out);

}  // namespace internal
}  // namespace android
