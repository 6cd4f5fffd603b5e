// Serves IP-change callbacks of the network proxy service with a client function.
#pragma once

#include <functional>
#include <string>

#include <com/talvane/quillet/interfaces/BnIPMonitorCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. The texts reach
// the client as UTF-8. An empty function turns every event into a logged no-op.
class NativeIPMonitorCallback : public interfaces::BnIPMonitorCallback {
public:
    explicit NativeIPMonitorCallback(std::function<void(int, std::string, std::string)> callback);

    android::binder::Status onIPChanged(int32_t value, const android::String16& ipAddress,
                                        const android::String16& netState) override;

private:
    std::function<void(int, std::string, std::string)> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
