// The proxy side of IAndroidNetProxyAccessor: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/catalog/IAndroidNetProxyAccessor.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

class BpAndroidNetProxyAccessor : public android::BpInterface<IAndroidNetProxyAccessor> {
public:
    explicit BpAndroidNetProxyAccessor(const android::sp<android::IBinder>& remote);
    ~BpAndroidNetProxyAccessor() override = default;

    android::binder::Status getAndroidNetProxyBinder(
        android::sp<interfaces::IAndroidNetProxy>* service) override;
};

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
