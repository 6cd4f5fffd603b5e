#pragma once

#include <stdint.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <binder/Parcel.h>

#include "Connection.h"
#include "ControlLoop.h"

namespace android {
namespace internal {

class Runtime;

// The one connection that carries every one-way call from this process to one peer. Calls
// from all threads go through it in the order they are made, and the peer serves it on a
// single thread, so one-way calls to an object arrive in the order they were sent.
//
// A one-way call that carries binder objects keeps them alive here until the peer says it
// holds its own references (BufferDone, read by the control thread): otherwise the last
// reference could go away while the call is still queued.
class OnewayChannel : public Watch {
public:
    OnewayChannel(Runtime* runtime, std::unique_ptr<Connection> connection);

    // DEAD_OBJECT once the peer is gone.
    status_t send(uint64_t target, uint32_t code, const Parcel& data, uint32_t flags);
    bool alive();

    int watchedFd() const override { return mConnection->fd(); }
    void onReadable() override;

private:
    void fail();

    Runtime* const mRuntime;
    const std::unique_ptr<Connection> mConnection;
    std::mutex mSendLock;
    std::mutex mLock;
    bool mDead = false;
    std::deque<std::vector<sp<IBinder>>> mHeld;
};

}  // namespace internal
}  // namespace android
