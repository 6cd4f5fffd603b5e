#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>

#include "Connection.h"

namespace android {
namespace internal {

struct ChainPath;
class ChainWaiter;

// A connection for two-way calls between one thread of the caller and one thread of the
// callee. The caller's thread reads its reply straight from the socket, and the callee's
// thread reads its request the same way, so no other thread is woken on the way. Calls that
// the callee makes back into the caller while the caller waits (nested calls) come over the
// same connection and are served by the waiting thread itself.
class CallChannel {
public:
    explicit CallChannel(std::unique_ptr<Connection> connection);
    ~CallChannel();
    CallChannel(const CallChannel&) = delete;
    CallChannel& operator=(const CallChannel&) = delete;

    const Credentials& peer() const { return mConnection->peer(); }
    // Set for good once the peer went away or sent something malformed.
    bool broken() const { return mBroken; }
    // Calls on this channel that have not returned yet, on this thread.
    int inUse() const { return mInUse; }
    // Whether the peer closed its end, or died, while the channel sat idle.
    bool peerClosed() const;

    // Sends the call, tagged with the call `chain` it belongs to and the chain's `path`, and
    // waits for its reply, serving nested calls meanwhile: those that come back on this
    // connection and those of the chain that other processes hand to this thread on
    // connections of their own, through `waiter` (the calling thread's).
    status_t transact(uint64_t target, uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags, uint64_t chain, const ChainPath& path, ChainWaiter& waiter);

    // Reads one frame: OK, TIMED_OUT when the wait was ended through `wake` (nothing read),
    // or a failure after which the connection is done with (the peer closed it or broke the
    // protocol, which closes it).
    status_t receiveFrame(Received* out, const std::atomic<bool>* wake = nullptr) {
        return receive(out, wake);
    }
    // Serves a frame read by receiveFrame; false once the connection is done with.
    bool serve(const Frame& frame);

    // Reads one frame if one is there: WOULD_BLOCK when none is (the channel is fine),
    // otherwise as receiveFrame.
    status_t pollFrame(Received* out);

    // Serves one two-way call read from a Chain connection, and waits for the caller to take
    // the objects of its reply. False once the connection is done with.
    bool serveChainCall(const Frame& frame);

private:
    status_t receive(Received* out, const std::atomic<bool>* wake = nullptr);
    void dispatch(const Frame& frame);
    void breakOff();

    const std::unique_ptr<Connection> mConnection;
    // The binder objects of the last reply sent, kept until the peer's next frame shows it has
    // taken its own references to them.
    std::vector<sp<IBinder>> mHeldReplyObjects;
    // The local object the last call on this connection went to, found again without the
    // registry's lock: the calls on one connection mostly go to one object. Object numbers
    // are never reused, and a weak reference fails once the object is gone, just as the
    // registry lookup then would.
    uint64_t mLastTargetId = 0;
    wp<BBinder> mLastTarget;
    bool mBroken = false;
    int mInUse = 0;
};

}  // namespace internal
}  // namespace android
