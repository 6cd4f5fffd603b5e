// Serves one kind of change callback of the device-utilities service with a client function.
#pragma once

#include <functional>
#include <string>

#include <com/talvane/quillet/interfaces/BnBasicUtilsConnStateChangeCb.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. An empty
// function turns every event into a logged no-op.
class BasicUtilsConnStateChangeCbImpl : public interfaces::BnBasicUtilsConnStateChangeCb {
public:
    explicit BasicUtilsConnStateChangeCbImpl(const std::function<void(bool)>& callback);

    android::binder::Status onConnStateChange(bool value) override;

private:
    std::function<void(bool)> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
