// The proxy side of IBasicUtilsInt1Cb: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IBasicUtilsInt1Cb.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpBasicUtilsInt1Cb : public android::BpInterface<IBasicUtilsInt1Cb> {
public:
    explicit BpBasicUtilsInt1Cb(const android::sp<android::IBinder>& remote);
    ~BpBasicUtilsInt1Cb() override = default;

    android::binder::Status onCallback(int32_t value) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
