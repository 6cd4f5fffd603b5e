// Told when the agent's process dies; starts the Vexo module's reconnect.
#pragma once

#include <binder/IBinder.h>

namespace android {

class CorvelOSALVEXODeathRecipient : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>& who) override;
};

}  // namespace android
