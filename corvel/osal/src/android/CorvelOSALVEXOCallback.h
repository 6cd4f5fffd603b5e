// The process's Vexo callback binder, registered with the agent: messages and the agent's
// connection state arrive here on binder threads.
#pragma once

#include "android/BnCorvelOsalVEXO.h"

namespace android {

class CorvelOSALVEXOCallback : public BnCorvelOsalVEXO {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
