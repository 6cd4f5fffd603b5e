// The proxy side of IBasicUtilsOOBEEventCb: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IBasicUtilsOOBEEventCb.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpBasicUtilsOOBEEventCb : public android::BpInterface<IBasicUtilsOOBEEventCb> {
public:
    explicit BpBasicUtilsOOBEEventCb(const android::sp<android::IBinder>& remote);
    ~BpBasicUtilsOOBEEventCb() override = default;

    android::binder::Status onOOBEEvent(bool inProgress) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
