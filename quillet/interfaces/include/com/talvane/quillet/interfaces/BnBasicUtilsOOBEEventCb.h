// The stub side of IBasicUtilsOOBEEventCb: the serving class derives from it and overrides
// the methods, which run on binder pool threads.
#pragma once

#include <cstdint>

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include <com/talvane/quillet/interfaces/IBasicUtilsOOBEEventCb.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BnBasicUtilsOOBEEventCb : public android::BnInterface<IBasicUtilsOOBEEventCb> {
public:
    // A foreign token gives BAD_TYPE and no reply; unreadable arguments end the transaction with
    // the read status without calling the method, a missing record with a null-pointer
    // exception reply; other codes go to the platform's base handling.
    android::status_t onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                 uint32_t flags = 0) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
