// The process's Kiro callback binder, registered with the agent: the agent's accessory events
// arrive here on binder threads.
#pragma once

#include "android/BnCorvelOsalKiro.h"

namespace android {

class CorvelOsalKiroCallback : public BnCorvelOsalKiro {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
