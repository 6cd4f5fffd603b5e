// Serves one kind of change callback of the device-utilities service with a client function.
#pragma once

#include <functional>
#include <string>

#include <com/talvane/quillet/interfaces/BnBasicUtilsLocaleChangeCb.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. An empty
// function turns every event into a logged no-op.
class BasicUtilsLocaleChangeCbImpl : public interfaces::BnBasicUtilsLocaleChangeCb {
public:
    explicit BasicUtilsLocaleChangeCbImpl(const std::function<void(std::string)>& callback);

    android::binder::Status onLocaleChange(const android::String16& value) override;

private:
    std::function<void(std::string)> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
