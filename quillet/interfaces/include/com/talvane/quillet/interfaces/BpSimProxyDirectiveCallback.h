// The proxy side of ISimProxyDirectiveCallback: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/ISimProxyDirectiveCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpSimProxyDirectiveCallback : public android::BpInterface<ISimProxyDirectiveCallback> {
public:
    explicit BpSimProxyDirectiveCallback(const android::sp<android::IBinder>& remote);
    ~BpSimProxyDirectiveCallback() override = default;

    android::binder::Status onDirective(const SimProxyDirective& directive) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
