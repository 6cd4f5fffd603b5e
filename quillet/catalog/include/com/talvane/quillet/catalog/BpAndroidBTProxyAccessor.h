// The proxy side of IAndroidBTProxyAccessor: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/catalog/IAndroidBTProxyAccessor.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

class BpAndroidBTProxyAccessor : public android::BpInterface<IAndroidBTProxyAccessor> {
public:
    explicit BpAndroidBTProxyAccessor(const android::sp<android::IBinder>& remote);
    ~BpAndroidBTProxyAccessor() override = default;

    android::binder::Status getAndroidBTProxyIBinder(
        android::sp<interfaces::IAndroidBTProxy>* service) override;
};

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
