// Serves one callback kind of the directive and event proxy service with a client function.
#pragma once

#include <functional>

#include <com/talvane/quillet/interfaces/BnSimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/SimProxyEventResult.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. An empty
// function turns every event into an "invalidCallback" warning.
class SimProxyEventStatusCallbackImpl : public interfaces::BnSimProxyEventStatusCallback {
public:
    explicit SimProxyEventStatusCallbackImpl(
            std::function<void(const interfaces::SimProxyEventResult&)> callback);

    android::binder::Status onResult(const interfaces::SimProxyEventResult& value) override;

private:
    std::function<void(const interfaces::SimProxyEventResult&)> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
