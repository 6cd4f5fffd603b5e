// The process's BTLE callback binder, registered with the agent: the agent's Bluetooth LE events
// arrive here on binder threads.
#pragma once

#include "android/BnCorvelOsalBtLe.h"

namespace android {

class CorvelOsalBtLeCallback : public BnCorvelOsalBtLe {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
