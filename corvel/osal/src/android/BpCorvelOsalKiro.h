// Proxy of ICorvelOsalKiro: the interface has no methods to marshal.
#pragma once

#include <binder/IInterface.h>

#include "android/ICorvelOsalKiro.h"

namespace android {

class BpCorvelOsalKiro : public BpInterface<ICorvelOsalKiro> {
public:
    explicit BpCorvelOsalKiro(const sp<IBinder>& impl) : BpInterface<ICorvelOsalKiro>(impl) {}
};

}  // namespace android
