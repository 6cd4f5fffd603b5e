// The proxy side of ISimProxy: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/ISimProxy.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpSimProxy : public android::BpInterface<ISimProxy> {
public:
    explicit BpSimProxy(const android::sp<android::IBinder>& remote);
    ~BpSimProxy() override = default;

    android::binder::Status sendEvent(const SimProxyEvent& event,
        const android::sp<ISimProxyEventStatusCallback>& callback, bool* ok) override;
    android::binder::Status publishDeviceCapabilities(const SimProxyEvent& event,
        const android::sp<ISimProxyPublishStatusCallback>& callback, bool* ok) override;
    android::binder::Status registerForDirectives(const android::String16& directiveNamespace,
        const android::String16& directiveName,
        const android::sp<ISimProxyDirectiveCallback>& callback, bool* ok) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
