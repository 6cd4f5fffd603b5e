// Stub of ICorvelOsalKiro: the callback binder decides which codes it serves.
#pragma once

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include "android/ICorvelOsalKiro.h"

namespace android {

class BnCorvelOsalKiro : public BnInterface<ICorvelOsalKiro> {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override {
        return BBinder::onTransact(code, data, reply, flags);
    }
};

}  // namespace android
