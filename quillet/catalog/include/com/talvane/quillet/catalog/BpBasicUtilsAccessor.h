// The proxy side of IBasicUtilsAccessor: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/catalog/IBasicUtilsAccessor.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

class BpBasicUtilsAccessor : public android::BpInterface<IBasicUtilsAccessor> {
public:
    explicit BpBasicUtilsAccessor(const android::sp<android::IBinder>& remote);
    ~BpBasicUtilsAccessor() override = default;

    android::binder::Status getBasicUtilsBinder(
            android::sp<interfaces::IBasicUtils>* service) override;
};

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
