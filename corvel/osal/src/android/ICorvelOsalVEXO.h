// The callback interface through which the Corvel agent delivers Vexo messages. The agent
// speaks raw parcels without an interface token, so the interface only names the binder.
#pragma once

#include <stdint.h>

#include <binder/IInterface.h>

namespace android {

class ICorvelOsalVEXO : public IInterface {
public:
    DECLARE_META_INTERFACE(CorvelOsalVEXO)

    // Received from the agent.
    enum : uint32_t {
        CORVEL_OSAL_VEXO_RECEIVED = 1,
        CORVEL_OSAL_VEXO_BINDER_STATE_CHANGED = 2,
    };

    // Sent to the agent, two-way; only the transport status of each counts.
    enum : uint32_t {
        CORVEL_OSAL_VEXO_REGISTER_CALLBACK = 101,
        CORVEL_OSAL_VEXO_SUBSCRIBE = 103,
        CORVEL_OSAL_KEEL_GET_TOKEN = 401,
    };
};

}  // namespace android
