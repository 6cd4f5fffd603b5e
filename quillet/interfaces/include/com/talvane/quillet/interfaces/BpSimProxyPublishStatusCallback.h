// The proxy side of ISimProxyPublishStatusCallback: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/ISimProxyPublishStatusCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpSimProxyPublishStatusCallback
    : public android::BpInterface<ISimProxyPublishStatusCallback> {
public:
    explicit BpSimProxyPublishStatusCallback(const android::sp<android::IBinder>& remote);
    ~BpSimProxyPublishStatusCallback() override = default;

    android::binder::Status onResult(const SimProxyPublishResult& result) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
