// The proxy side of ISimProxyAccessor: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/catalog/ISimProxyAccessor.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

class BpSimProxyAccessor : public android::BpInterface<ISimProxyAccessor> {
public:
    explicit BpSimProxyAccessor(const android::sp<android::IBinder>& remote);
    ~BpSimProxyAccessor() override = default;

    android::binder::Status getSimProxyIBinder(
            android::sp<interfaces::ISimProxy>* service) override;
};

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
