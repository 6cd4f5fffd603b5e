// Stub of ICorvelIPC: the subclasses (the client's and the server's callback binders) decide
// which codes they serve; everything else reaches the platform's default handling.
#pragma once

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include "android/ICorvelIPC.h"

namespace android {

class BnCorvelIPC : public BnInterface<ICorvelIPC> {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override {
        return BBinder::onTransact(code, data, reply, flags);
    }
};

}  // namespace android
