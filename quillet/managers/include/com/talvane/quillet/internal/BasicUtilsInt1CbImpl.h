// Serves one kind of change callback of the device-utilities service with a client function.
#pragma once

#include <functional>
#include <string>

#include <com/talvane/quillet/interfaces/BnBasicUtilsInt1Cb.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. An empty
// function turns every event into a logged no-op.
class BasicUtilsInt1CbImpl : public interfaces::BnBasicUtilsInt1Cb {
public:
    explicit BasicUtilsInt1CbImpl(const std::function<void(int)>& callback);

    android::binder::Status onCallback(int32_t value) override;

private:
    std::function<void(int)> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
