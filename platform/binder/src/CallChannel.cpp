#include "CallChannel.h"

#include <poll.h>

#include <mutex>
#include <optional>

#include <binder/Binder.h>
#include <binder/IBinder.h>

#include "AfterReply.h"
#include "LocalExtras.h"
#include "ParcelAccess.h"
#include "Runtime.h"
#include "ThreadContext.h"

namespace android {
namespace internal {

CallChannel::CallChannel(std::unique_ptr<Connection> connection)
    : mConnection(std::move(connection)) {}

CallChannel::~CallChannel() = default;

bool CallChannel::peerClosed() const {
    if (mBroken) return true;
    struct pollfd p = {mConnection->fd(), POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

void CallChannel::breakOff() {
    if (mBroken) return;
    mBroken = true;
    mConnection->shutdown();
}

status_t CallChannel::receive(Received* out, const std::atomic<bool>* wake) {
    status_t status = mConnection->receive(out, false, wake);
    if (status == TIMED_OUT) return status;
    if (status != OK) {
        breakOff();
        return status;
    }
    // Whatever the peer sends next, it sends after it took its references to the objects of
    // our last reply (it resolves a reply before doing anything else on this connection).
    mHeldReplyObjects.clear();
    return OK;
}

status_t CallChannel::transact(uint64_t target, uint32_t code, const Parcel& data, Parcel* reply,
                               uint32_t flags, uint64_t chain, const ChainPath& path,
                               ChainWaiter& waiter) {
    if (mBroken) return DEAD_OBJECT;
    struct InUse {
        int& count;
        explicit InUse(int& c) : count(c) { ++count; }
        ~InUse() { --count; }
    } inUse(mInUse);

    std::vector<uint32_t> offsets;
    if (data.objectsCount() > 0) ParcelAccess::objectOffsets(data, &offsets);
    FrameHeader header{};
    header.type = static_cast<uint16_t>(FrameType::Transaction);
    header.flags = flags;
    header.code = static_cast<int32_t>(code);
    header.target = target;
    header.sequence = static_cast<uint32_t>(chain >> 32);
    header.chainThread = static_cast<uint32_t>(chain);
    header.pathLength = path.length;
    status_t status = mConnection->send(header, data.data(), data.dataSize(), offsets.data(),
                                        offsets.size(), path.pids);
    if (status != OK) {
        if (status == FAILED_TRANSACTION) return status;
        breakOff();
        return DEAD_OBJECT;
    }
    for (;;) {
        // A call of this chain that reached this process through a third one.
        if (waiter.pending.load(std::memory_order_acquire)) {
            ChainWaiter::Job job = waiter.take();
            if (job) job();
            continue;
        }
        Received received;
        waiter.setBlocked(true);
        status = receive(&received, &waiter.pending);
        if (waiter.setBlocked(false)) takePendingChainSignal();
        if (status == TIMED_OUT) continue;
        if (status != OK) return DEAD_OBJECT;
        const Frame& frame = received.frame;
        switch (frame.type()) {
            case FrameType::Reply: {
                status = frame.header.code;
                ParcelAccess::Objects objects;
                if (frame.header.objectCount > 0) Runtime::self()->resolveObjects(frame, &objects);
                const bool hadObjects = !objects.empty();
                if (reply != nullptr && status == OK) {
                    // Copied: the caller may keep the reply past the next call on this thread.
                    status_t copied = ParcelAccess::setReceived(reply, frame.data,
                                                                frame.header.dataSize, false,
                                                                std::move(objects));
                    if (copied != OK) status = copied;
                }
                if (hadObjects) {
                    FrameHeader done{};
                    done.type = static_cast<uint16_t>(FrameType::BufferDone);
                    if (mConnection->send(done) != OK) breakOff();
                }
                return status;
            }
            case FrameType::Transaction:
                dispatch(frame);
                if (mBroken) return DEAD_OBJECT;
                break;
            case FrameType::BufferDone:
                break;
            default:
                breakOff();
                return DEAD_OBJECT;
        }
    }
}

bool CallChannel::serve(const Frame& frame) {
    if (mBroken) return false;
    switch (frame.type()) {
        case FrameType::Transaction:
            dispatch(frame);
            break;
        case FrameType::BufferDone:
            break;
        default:
            // A reply nobody asked for, or a frame that belongs to another kind of
            // connection: the peer does not speak the protocol, so it is cut off.
            breakOff();
            break;
    }
    return !mBroken;
}

status_t CallChannel::pollFrame(Received* out) {
    status_t status = mConnection->receive(out, true);
    if (status == WOULD_BLOCK) return status;
    if (status != OK) {
        breakOff();
        return status;
    }
    mHeldReplyObjects.clear();
    return OK;
}

bool CallChannel::serveChainCall(const Frame& frame) {
    if (mBroken) return false;
    if (frame.type() != FrameType::Transaction ||
        (frame.header.flags & IBinder::FLAG_ONEWAY) != 0) {
        breakOff();
        return false;
    }
    dispatch(frame);
    // Objects in the reply stay held until the caller says it has its own references; what
    // it sends next is that word, so it is read here rather than by the control thread
    // (which must not be the one to let the objects go).
    if (!mBroken && !mHeldReplyObjects.empty()) {
        Received done;
        if (receive(&done) != OK) return false;
        if (done.frame.type() != FrameType::BufferDone) {
            breakOff();
            return false;
        }
    }
    return !mBroken;
}

void CallChannel::dispatch(const Frame& frame) {
    Runtime* runtime = Runtime::self();
    const bool oneway = (frame.header.flags & IBinder::FLAG_ONEWAY) != 0;
    ParcelAccess::Objects objects;
    if (frame.header.objectCount > 0) runtime->resolveObjects(frame, &objects);
    if (oneway && !objects.empty()) {
        FrameHeader done{};
        done.type = static_cast<uint16_t>(FrameType::BufferDone);
        if (mConnection->send(done) != OK) breakOff();
    }
    // The request stays in the receive buffer: it is read during this call only.
    Parcel data;
    ParcelAccess::setReceived(&data, frame.data, frame.header.dataSize, true, std::move(objects));

    sp<BBinder> target;
    if (frame.header.target == mLastTargetId && mLastTargetId != 0) {
        target = mLastTarget.promote();
    } else {
        target = runtime->localById(frame.header.target);
        if (target != nullptr) {
            mLastTargetId = frame.header.target;
            mLastTarget = target;
        }
    }
    const auto code = static_cast<uint32_t>(frame.header.code);
    const uint64_t chain = oneway ? 0
                                  : (static_cast<uint64_t>(frame.header.sequence) << 32) |
                                            frame.header.chainThread;
    // Declared before the call it serves, so that the work left for after the reply runs once
    // this thread has left that call: a call the work makes is not part of the caller's chain.
    std::optional<AfterReply> after;
    if (!oneway) after.emplace();
    ThreadContext::IncomingCall call(ThreadContext::current(), peer(), this, !oneway, chain,
                                     oneway ? 0 : frame.header.pathLength, frame.path);
    if (oneway) {
        if (target == nullptr) return;
        std::lock_guard<std::mutex> ordered(LocalExtras::of(target.get())->onewayLock);
        target->transact(code, data, nullptr, frame.header.flags);
        return;
    }
    Parcel reply;
    status_t status = target != nullptr
                              ? target->transact(code, data, &reply, frame.header.flags)
                              : DEAD_OBJECT;
    if (status == OK && reply.dataSize() > kMaxTransactionData) status = FAILED_TRANSACTION;
    FrameHeader header{};
    header.type = static_cast<uint16_t>(FrameType::Reply);
    header.code = status;
    std::vector<uint32_t> offsets;
    if (status == OK && reply.objectsCount() > 0) ParcelAccess::objectOffsets(reply, &offsets);
    const size_t size = status == OK ? reply.dataSize() : 0;
    if (mConnection->send(header, reply.data(), size, offsets.data(), offsets.size()) != OK) {
        breakOff();
        return;
    }
    if (!offsets.empty()) ParcelAccess::collectBinders(reply, &mHeldReplyObjects);
}

}  // namespace internal
}  // namespace android
