// Serves one callback kind of the directive and event proxy service with a client function.
#pragma once

#include <functional>

#include <com/talvane/quillet/interfaces/BnSimProxyPublishStatusCallback.h>
#include <com/talvane/quillet/interfaces/SimProxyPublishResult.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. An empty
// function turns every event into an "invalidCallback" warning.
class SimProxyPublishStatusCallbackImpl : public interfaces::BnSimProxyPublishStatusCallback {
public:
    explicit SimProxyPublishStatusCallbackImpl(
            std::function<void(const interfaces::SimProxyPublishResult&)> callback);

    android::binder::Status onResult(const interfaces::SimProxyPublishResult& value) override;

private:
    std::function<void(const interfaces::SimProxyPublishResult&)> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
