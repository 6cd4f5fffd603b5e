// Stub of ICorvelOsalVEXO: the callback binder decides which codes it serves.
#pragma once

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include "android/ICorvelOsalVEXO.h"

namespace android {

class BnCorvelOsalVEXO : public BnInterface<ICorvelOsalVEXO> {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override {
        return BBinder::onTransact(code, data, reply, flags);
    }
};

}  // namespace android
