// The simulated network proxy service.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <com/talvane/quillet/interfaces/BnAndroidNetProxy.h>

#include "Scriptable.h"

namespace kiro {
namespace sim {

// Reports a settable address and state; "notify" sends them to every registered callback.
class SimNetProxy : public com::talvane::quillet::interfaces::BnAndroidNetProxy, public Scriptable {
public:
    using Status = android::binder::Status;

    Status registerCallback(
            const android::sp<com::talvane::quillet::interfaces::IIPMonitorCallback>& callback,
            int32_t* error) override;
    Status deregisterCallback(int32_t* error) override;
    Status getIPAddress(android::String16* address) override;
    Status getNetworkState(android::String16* state) override;

    // "set ip <text>", "set state <text>", "set registerError <n>" (what registerCallback
    // answers; a non-zero error does not register), "notify <value>".
    bool command(const std::vector<std::string>& args, std::string* reply) override;

private:
    std::mutex mLock;
    std::string mAddress = "192.168.1.23";
    std::string mState = "CONNECTED";
    int32_t mRegisterError = 0;
    std::vector<android::sp<com::talvane::quillet::interfaces::IIPMonitorCallback>> mCallbacks;
};

} // namespace sim
} // namespace kiro
