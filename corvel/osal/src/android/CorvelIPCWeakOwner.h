// The two binder objects each end of the pairing IPC hands out: the binder the other end calls,
// and the recipient of the other end's death. Both hold their owner weakly: the other end's
// proxy may keep them alive longer than the owner, and a call arriving after the owner is gone
// must find no owner instead of freed memory. What each does is defined for its owner in ipc.cpp.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>

#include <binder/IBinder.h>
#include <binder/Parcel.h>

#include "android/BnCorvelIPC.h"

namespace android {

template <typename Owner>
class CorvelIPCOwnerCallback : public BnCorvelIPC {
public:
    explicit CorvelIPCOwnerCallback(std::weak_ptr<Owner> owner) : mOwner(std::move(owner)) {}

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;

private:
    const std::weak_ptr<Owner> mOwner;
};

template <typename Owner>
class CorvelIPCOwnerDeathRecipient : public IBinder::DeathRecipient {
public:
    explicit CorvelIPCOwnerDeathRecipient(std::weak_ptr<Owner> owner) : mOwner(std::move(owner)) {}
    void binderDied(const wp<IBinder>& who) override;

private:
    const std::weak_ptr<Owner> mOwner;
};

}  // namespace android
