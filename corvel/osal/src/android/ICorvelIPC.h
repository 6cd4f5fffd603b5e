// The pairing IPC interface. It declares no methods: both sides speak raw parcels (see
// CorvelIPCWire.h), so the interface exists only to name the binders and give them a descriptor.
#pragma once

#include <stdint.h>

#include <binder/IBinder.h>
#include <binder/IInterface.h>

namespace android {

class ICorvelIPC : public IInterface {
public:
    DECLARE_META_INTERFACE(CorvelIPC)

    // Every code is a two-way call, and none carries an interface token.
    enum : uint32_t {
        CORVEL_OSAL_IPC_CONNECT = IBinder::FIRST_CALL_TRANSACTION,
        CORVEL_OSAL_IPC_DISCONNECT,
        CORVEL_OSAL_IPC_MESSAGE,
    };
};

}  // namespace android
