// Proxy of ICorvelIPC: there are no methods to marshal, callers transact on remote() directly.
#pragma once

#include <binder/IInterface.h>

#include "android/ICorvelIPC.h"

namespace android {

class BpCorvelIPC : public BpInterface<ICorvelIPC> {
public:
    explicit BpCorvelIPC(const sp<IBinder>& impl) : BpInterface<ICorvelIPC>(impl) {}
};

}  // namespace android
