// The callback interface through which the Corvel agent reports Bluetooth LE events. The agent speaks raw
// parcels without an interface token, so the interface only names the binder.
#pragma once

#include <stdint.h>

#include <binder/IInterface.h>

namespace android {

class ICorvelOsalBtLe : public IInterface {
public:
    DECLARE_META_INTERFACE(CorvelOsalBtLe)

    // Received from the agent; each answers with an int32 status.
    enum : uint32_t {
        CORVEL_OSAL_BTLE_ADAPTER_STATE_CHANGED = 1,
        CORVEL_OSAL_BTLE_SCAN_RESULT = 2,
        CORVEL_OSAL_BTLE_BOND_STATE_CHANGED = 3,
    };

    // Sent to the agent, two-way.
    enum : uint32_t {
        CORVEL_OSAL_BTLE_REGISTER_CALLBACK = 201,
        CORVEL_OSAL_BTLE_START_SCAN = 203,
        CORVEL_OSAL_BTLE_STOP_SCAN = 204,
        CORVEL_OSAL_BTLE_SET_LINK_KEY = 205,
        CORVEL_OSAL_BTLE_GET_BOND_STATE = 206,
        CORVEL_OSAL_BTLE_GET_KESTO_ADDRESS = 207,
        CORVEL_OSAL_BTLE_GET_KESTO_UUIDS = 208,
        CORVEL_OSAL_BTLE_GET_ADAPTER_STATE = 209,
        CORVEL_OSAL_BTLE_REMOVE_BOND = 210,
    };
};

}  // namespace android
