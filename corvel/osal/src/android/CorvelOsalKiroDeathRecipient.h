// Told when the agent's process dies; starts the Kiro bridge's reconnect.
#pragma once

#include <binder/IBinder.h>

namespace android {

class CorvelOsalKiroDeathRecipient : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>& who) override;
};

}  // namespace android
