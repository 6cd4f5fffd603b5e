// Serves one callback kind of the directive and event proxy service with a client function.
#pragma once

#include <functional>

#include <com/talvane/quillet/interfaces/BnSimProxyDirectiveCallback.h>
#include <com/talvane/quillet/interfaces/SimProxyDirective.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. An empty
// function turns every event into an "invalidCallback" warning.
class SimProxyDirectiveCallbackImpl : public interfaces::BnSimProxyDirectiveCallback {
public:
    explicit SimProxyDirectiveCallbackImpl(
            std::function<void(const interfaces::SimProxyDirective&)> callback);

    android::binder::Status onDirective(const interfaces::SimProxyDirective& value) override;

private:
    std::function<void(const interfaces::SimProxyDirective&)> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
