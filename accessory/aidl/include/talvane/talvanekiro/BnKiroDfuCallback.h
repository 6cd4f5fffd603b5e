#pragma once

#include <talvane/talvanekiro/IKiroDfuCallback.h>

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include <cstdint>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Stub: a local implementation derives from it. onTransact checks the token, reads the fields,
// calls the implementation and writes its status (a one-way caller never reads it). A record
// whose presence marker is 0 is answered with exception code -4; other codes go to the base.
class BnKiroDfuCallback : public android::BnInterface<IKiroDfuCallback> {
public:
    android::status_t onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                 uint32_t flags = 0) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
