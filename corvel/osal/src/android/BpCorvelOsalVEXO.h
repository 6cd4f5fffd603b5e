// Proxy of ICorvelOsalVEXO: the interface has no methods to marshal.
#pragma once

#include <binder/IInterface.h>

#include "android/ICorvelOsalVEXO.h"

namespace android {

class BpCorvelOsalVEXO : public BpInterface<ICorvelOsalVEXO> {
public:
    explicit BpCorvelOsalVEXO(const sp<IBinder>& impl) : BpInterface<ICorvelOsalVEXO>(impl) {}
};

}  // namespace android
