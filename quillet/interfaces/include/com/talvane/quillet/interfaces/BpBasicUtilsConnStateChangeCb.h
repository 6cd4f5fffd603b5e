// The proxy side of IBasicUtilsConnStateChangeCb: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IBasicUtilsConnStateChangeCb.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpBasicUtilsConnStateChangeCb : public android::BpInterface<IBasicUtilsConnStateChangeCb> {
public:
    explicit BpBasicUtilsConnStateChangeCb(const android::sp<android::IBinder>& remote);
    ~BpBasicUtilsConnStateChangeCb() override = default;

    android::binder::Status onConnStateChange(bool connected) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
