// The callback interface through which the Corvel agent reports accessory events. The agent speaks raw
// parcels without an interface token, so the interface only names the binder.
#pragma once

#include <stdint.h>

#include <binder/IInterface.h>

namespace android {

class ICorvelOsalKiro : public IInterface {
public:
    DECLARE_META_INTERFACE(CorvelOsalKiro)

    // Received from the agent; none is answered with data.
    enum : uint32_t {
        CORVEL_OSAL_KIRO_SERVICE_CONNECTION_CHANGED = 1,
        CORVEL_OSAL_KIRO_ACCESSORY_STATE_CHANGED = 2,
        CORVEL_OSAL_KIRO_MESSAGE_SENT = 3,
        CORVEL_OSAL_KIRO_MESSAGE_RECEIVED = 4,
    };

    // Sent to the agent, two-way; replies are not read.
    enum : uint32_t {
        CORVEL_OSAL_KIRO_REGISTER_CALLBACK = 301,
        CORVEL_OSAL_KIRO_PEER_AVAILABLE = 303,
        CORVEL_OSAL_KIRO_CONNECT = 304,
        CORVEL_OSAL_KIRO_DISCONNECT = 305,
        CORVEL_OSAL_KIRO_SEND_MESSAGE = 306,
    };
};

}  // namespace android
