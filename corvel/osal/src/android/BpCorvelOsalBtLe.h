// Proxy of ICorvelOsalBtLe: the interface has no methods to marshal.
#pragma once

#include <binder/IInterface.h>

#include "android/ICorvelOsalBtLe.h"

namespace android {

class BpCorvelOsalBtLe : public BpInterface<ICorvelOsalBtLe> {
public:
    explicit BpCorvelOsalBtLe(const sp<IBinder>& impl) : BpInterface<ICorvelOsalBtLe>(impl) {}
};

}  // namespace android
