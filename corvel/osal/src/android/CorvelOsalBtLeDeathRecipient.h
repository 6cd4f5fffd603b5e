// Told when the agent's process dies; starts the BtLe bridge's reconnect.
#pragma once

#include <binder/IBinder.h>

namespace android {

class CorvelOsalBtLeDeathRecipient : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>& who) override;
};

}  // namespace android
