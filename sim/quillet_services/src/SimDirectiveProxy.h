// The simulated directive and event proxy service.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <com/talvane/quillet/interfaces/BnSimProxy.h>

#include "Scriptable.h"

namespace kiro {
namespace sim {

// Accepts events and capability publications, answering each callback with a settable result,
// and delivers scripted directives to the registrations whose namespace matches and whose name
// matches or was left empty.
class SimDirectiveProxy : public com::talvane::quillet::interfaces::BnSimProxy, public Scriptable {
public:
    using Status = android::binder::Status;

    Status sendEvent(
            const com::talvane::quillet::interfaces::SimProxyEvent& event,
            const android::sp<com::talvane::quillet::interfaces::ISimProxyEventStatusCallback>&
                    callback,
            bool* ok) override;
    Status publishDeviceCapabilities(
            const com::talvane::quillet::interfaces::SimProxyEvent& event,
            const android::sp<com::talvane::quillet::interfaces::ISimProxyPublishStatusCallback>&
                    callback,
            bool* ok) override;
    Status registerForDirectives(
            const android::String16& directiveNamespace, const android::String16& directiveName,
            const android::sp<com::talvane::quillet::interfaces::ISimProxyDirectiveCallback>&
                    callback,
            bool* ok) override;

    // "set ok 0|1" (the ok flag of every call), "set eventResult <code> <retryable>",
    // "set publishResult <code> <retryable>", "directive <namespace> <name> <instance> <keys>
    // <payload> <payloadVersion> <correlationToken>".
    bool command(const std::vector<std::string>& args, std::string* reply) override;

private:
    struct Registration {
        std::string directiveNamespace;
        std::string directiveName;
        android::sp<com::talvane::quillet::interfaces::ISimProxyDirectiveCallback> callback;
    };

    std::mutex mLock;
    bool mOk = true;
    int32_t mEventCode = 0;
    bool mEventRetryable = false;
    int32_t mPublishCode = 0;
    bool mPublishRetryable = false;
    std::vector<Registration> mRegistrations;
};

} // namespace sim
} // namespace kiro
