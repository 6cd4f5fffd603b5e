/*
 * Sends one-way calls to a peer in order and keeps the binders they carry alive until the peer
 * confirms it has its own references. send queues a call's binders in mHeld before its bytes go
 * out; onReadable takes one entry off the front for each BufferDone. When the connection fails,
 * the rest of the queue goes to the runtime and later sends get DEAD_OBJECT.
 */
#include "OnewayChannel.h"

#include "ParcelAccess.h"
#include "Runtime.h"

namespace android {
namespace internal {

OnewayChannel::OnewayChannel(Runtime* runtime, std::unique_ptr<Connection> connection)
    : mRuntime(runtime), mConnection(std::move(connection)) {}

bool OnewayChannel::alive() {
    std::lock_guard<std::mutex> lock(mLock);
    return !mDead;
}

status_t OnewayChannel::send(uint64_t target, uint32_t code, const Parcel& data, uint32_t flags) {
    std::vector<uint32_t> offsets;
    ParcelAccess::objectOffsets(data, &offsets);
    FrameHeader header{};
    header.type = static_cast<uint16_t>(FrameType::Transaction);
    header.flags = flags;
    header.code = static_cast<int32_t>(code);
    header.target = target;
    // The send lock keeps calls in order; the state lock is never held across a send, so the
    // control thread can take acknowledgements while a sender waits for buffer space.
    std::lock_guard<std::mutex> sending(mSendLock);
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDead) return DEAD_OBJECT;
        // Queued before sending, as the acknowledgement may arrive before send returns. Calls
        // without objects add no entry: with binders in the first and third of three calls, mHeld
        // has two entries and expects two acknowledgements.
        if (!offsets.empty()) {
            mHeld.emplace_back();
            ParcelAccess::collectBinders(data, &mHeld.back());
        }
    }
    status_t status = mConnection->send(header, data.data(), data.dataSize(), offsets.data(),
                                        offsets.size());
    if (status == OK) return OK;
    std::vector<sp<IBinder>> unsent;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The send lock is still held, so the last entry is this call's, unless fail has already
        // emptied the queue. The references are dropped only after mLock is released.
        if (!offsets.empty() && !mHeld.empty()) {
            unsent = std::move(mHeld.back());
            mHeld.pop_back();
        }
    }
    return status == FAILED_TRANSACTION ? status : DEAD_OBJECT;
}

void OnewayChannel::fail() {
    std::deque<std::vector<sp<IBinder>>> held;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mDead = true;
        held.swap(mHeld);
    }
    mConnection->shutdown();
    // Handed over outside mLock, since dropping a last reference may run other code. Nothing here
    // uses the channel after onOnewayChannelClosed.
    for (auto& refs : held) mRuntime->dropLater(std::move(refs));
    mRuntime->onOnewayChannelClosed(this);
}

void OnewayChannel::onReadable() {
    for (;;) {
        Received received;
        status_t status = mConnection->receive(&received, true);
        if (status == WOULD_BLOCK) return;
        if (status != OK || received.frame.type() != FrameType::BufferDone) {
            fail();
            return;
        }
        std::vector<sp<IBinder>> refs;
        {
            std::lock_guard<std::mutex> lock(mLock);
            // Acknowledgements come in the order of the calls that carried objects.
            if (mHeld.empty()) {
                refs.clear();
            } else {
                refs = std::move(mHeld.front());
                mHeld.pop_front();
            }
        }
        mRuntime->dropLater(std::move(refs));
    }
}

}  // namespace internal
}  // namespace android
