#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace android {
namespace internal {

// How a binder object sits in parcel data. The same form names a local and a remote object:
// the process that owns it and the object's number there, so the receiver can resolve it to
// its own object (when it is the owner) or to its one proxy for that object. A null binder is
// all zeros and is not listed among the parcel's objects.
struct FlatBinder {
    uint32_t type;
    int32_t ownerPid;
    uint64_t objectId;
};
static_assert(sizeof(FlatBinder) == 16, "the wire form of a binder object is 16 bytes");
static_assert(offsetof(FlatBinder, ownerPid) == 4, "owner at 4");
static_assert(offsetof(FlatBinder, objectId) == 8, "object number at 8");

constexpr uint32_t kFlatBinderType = 0x6a624f31;  // "1Obj"

}  // namespace internal
}  // namespace android
