#pragma once

#include <talvane/talvanekiro/ITalvaneMobileAccessoryManager.h>

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include <cstdint>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Stub for a native implementation of the service. onTransact answers a foreign interface token
// with BAD_TYPE, a record or callback whose presence marker is null with a status of exception
// code -4, and passes codes outside the interface to BBinder::onTransact. The result is written
// only when the implementation's status is ok.
class BnTalvaneMobileAccessoryManager : public android::BnInterface<ITalvaneMobileAccessoryManager> {
public:
    android::status_t onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                 uint32_t flags = 0) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
