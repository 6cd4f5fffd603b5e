/*
 * Counts references to binder objects across process boundaries, one class for each end of a
 * connection. Link sends Acquire and Release frames from any thread and gets the answers through
 * onReadable, matched by sequence number. AcceptedLink serves those frames in the owning process
 * and remembers what the peer holds, so that a closed connection gives everything back.
 */
#include "Links.h"

#include "Runtime.h"

namespace android {
namespace internal {

Link::Link(Runtime* runtime, std::unique_ptr<Connection> connection, pid_t peer)
    : mRuntime(runtime), mConnection(std::move(connection)), mPeer(peer) {}

bool Link::alive() {
    std::lock_guard<std::mutex> lock(mLock);
    return !mDead;
}

// Blocks until onReadable stores the answer or marks the link dead, so calling it on the thread
// that runs onReadable would wait forever.
status_t Link::acquire(uint64_t id) {
    uint32_t sequence;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDead) return DEAD_OBJECT;
        sequence = mNextSequence++;
        // Zero is skipped when the counter wraps: after 4294967295 the next sequence is 1.
        if (sequence == 0) sequence = mNextSequence++;
    }
    FrameHeader header{};
    header.type = static_cast<uint16_t>(FrameType::Acquire);
    header.target = id;
    header.sequence = sequence;
    status_t status;
    {
        // Sending has its own lock, so a slow send does not keep onReadable from storing answers
        // under mLock.
        std::lock_guard<std::mutex> lock(mSendLock);
        status = mConnection->send(header);
    }
    if (status != OK) return DEAD_OBJECT;
    std::unique_lock<std::mutex> lock(mLock);
    mAnswered.wait(lock, [&] { return mDead || mResults.count(sequence) != 0; });
    // The result is looked for before mDead is considered, so an answer that arrived just before
    // the peer died still counts.
    auto it = mResults.find(sequence);
    if (it == mResults.end()) return DEAD_OBJECT;
    status = it->second;
    mResults.erase(it);
    return status;
}

void Link::release(uint64_t id) {
    FrameHeader header{};
    header.type = static_cast<uint16_t>(FrameType::Release);
    header.target = id;
    std::lock_guard<std::mutex> lock(mSendLock);
    mConnection->send(header);
}

void Link::fail() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Lets onPeerDied run once per link, however often fail is called.
        if (mDead) return;
        mDead = true;
    }
    mAnswered.notify_all();
    mRuntime->onPeerDied(this);
}

void Link::onReadable() {
    for (;;) {
        Received received;
        status_t status = mConnection->receive(&received, true);
        if (status == WOULD_BLOCK) return;
        // Only answers come this way; anything else means the peer is not speaking binder.
        if (status != OK || received.frame.type() != FrameType::AcquireResult) {
            mConnection->shutdown();
            fail();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            mResults[received.frame.header.sequence] = received.frame.header.code;
        }
        // Several threads may be waiting, each for its own sequence, so all are woken to look.
        mAnswered.notify_all();
    }
}

AcceptedLink::AcceptedLink(Runtime* runtime, std::unique_ptr<Connection> connection)
    : mRuntime(runtime), mConnection(std::move(connection)) {}

// Swapping the counts out first leaves nothing to release twice. A peer that held object 7 three
// times gives releaseLocal(7, 3). Removal from the loop comes last, and onReadable returns right
// after close without touching the link again.
void AcceptedLink::close() {
    std::unordered_map<uint64_t, uint32_t> counts;
    counts.swap(mCounts);
    for (const auto& [id, count] : counts) mRuntime->releaseLocal(id, count);
    mConnection->shutdown();
    mRuntime->controlLoop().remove(this);
}

void AcceptedLink::onReadable() {
    for (;;) {
        Received received;
        status_t status = mConnection->receive(&received, true);
        if (status == WOULD_BLOCK) return;
        if (status != OK) {
            close();
            return;
        }
        const FrameHeader& header = received.frame.header;
        switch (received.frame.type()) {
            case FrameType::Acquire: {
                FrameHeader answer{};
                answer.type = static_cast<uint16_t>(FrameType::AcquireResult);
                answer.target = header.target;
                answer.sequence = header.sequence;
                answer.code = mRuntime->acquireLocal(header.target) ? OK : DEAD_OBJECT;
                // Counted before the answer is sent, so that if sending fails, close gives this
                // reference back too.
                if (answer.code == OK) ++mCounts[header.target];
                if (mConnection->send(answer) != OK) {
                    close();
                    return;
                }
                break;
            }
            case FrameType::Release: {
                auto it = mCounts.find(header.target);
                // A peer cannot give back what it never held.
                if (it == mCounts.end()) {
                    close();
                    return;
                }
                if (--it->second == 0) mCounts.erase(it);
                mRuntime->releaseLocal(header.target, 1);
                break;
            }
            default:
                close();
                return;
        }
    }
}

}  // namespace internal
}  // namespace android
