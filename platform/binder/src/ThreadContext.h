#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <binder/IPCThreadState.h>

#include "Connection.h"

namespace android {
namespace internal {

class CallChannel;

// The path a two-way call made now carries (see kMaxChainPath), kept on the caller's stack.
struct ChainPath {
    uint16_t length = 0;
    uint32_t pids[kMaxChainPath];

    bool lost() const { return length == kChainPathLost; }
    // Whether `pid` may have a thread that waits in the chain.
    bool reaches(pid_t pid) const {
        if (lost()) return true;
        for (uint16_t i = 0; i < length; ++i) {
            if (pids[i] == static_cast<uint32_t>(pid)) return true;
        }
        return false;
    }
};

// The signal that ends a chain waiter's wait (installed on first use).
int chainSignal();
// Called by a thread that was sent the chain signal, once no more can come: the signal may
// still be pending (sent as the wait ended), and left so it would interrupt the next blocking
// call the application makes. A system call here lets it be delivered now, harmlessly.
void takePendingChainSignal();

// How a thread that waits in a call chain is reached by the chain's calls that come back to
// this process through other processes: on Chain connections of their own (taken over by the
// control thread) or on any incoming connection (read by a pool thread). Each is handed over
// as a piece of work that serves the call. The thread waits in a system call on another
// connection, so the hand-over interrupts that wait with a signal; it is sent only while the
// thread is inside that wait, and again until the thread has taken what it was handed.
class ChainWaiter {
public:
    ChainWaiter(pid_t pid, pid_t tid) : mPid(pid), mTid(tid) {}

    using Job = std::function<void()>;

    // Set while handed work waits to be taken.
    std::atomic<bool> pending{false};

    // Leaving the wait (false) tells whether a signal was sent during it.
    bool setBlocked(bool blocked);
    // The next handed work, if any.
    Job take();
    // From another thread: hands `job` over; false when the thread no longer waits in the
    // chain (the caller then serves the call some other way).
    bool hand(Job& job);
    // The thread left the chain: what it was handed and did not take.
    std::vector<Job> retire();
    // Signals the thread while it is in its wait and has something to take; false once
    // there is nothing left to take.
    bool nudge();

private:
    const pid_t mPid;
    const pid_t mTid;
    // Where the thread is, as to its wait: kept outside the lock, which the thread would
    // otherwise take twice around every wait. A nudge moves it from waiting to signalled
    // and holds the lock until its signal is sent.
    enum : int { kAwake, kWaiting, kSignalled };
    std::atomic<int> mWait{kAwake};
    std::mutex mLock;
    // Whether the thread is out of the chain and refuses what it is handed. Written by the
    // thread only, without the lock (it is entered and left around every call); a hand-over
    // and the retiring see each other through seq_cst operations (see hand).
    std::atomic<bool> mRetired{true};
    std::vector<Job> mHanded;

    friend class ThreadContext;
};

// What binder keeps per thread: the thread's own call connections (one per process it calls)
// and the incoming calls it is running, innermost last.
class ThreadContext {
public:
    // The calling thread's context, made on first use (and made anew in a forked child).
    static ThreadContext* current();

    IPCThreadState* state() { return &mState; }

    // The connection a two-way call to `pid` of `chain` (with `path`) goes out on. A thread
    // running a two-way call from `pid` answers back on that call's connection, where the
    // waiting caller serves it: that is what lets a service call back into a caller that has
    // no thread pool. Otherwise the thread's own connection to `pid`, opened on first use. A
    // call to a process further up the chain (the one it began in, or one in `path`) goes on
    // the thread's Chain connection to `pid` (also opened once and kept), so that it reaches
    // the thread of `pid` that waits in the chain even when every pool thread there is busy.
    // Null when `pid` cannot be reached.
    CallChannel* channelFor(pid_t pid, uint64_t chain, const ChainPath& path);

    // The chain a two-way call made now belongs to: that of the two-way call the thread
    // serves, or a new one that begins with this thread; the call's path in `path`.
    uint64_t outgoingChain(ChainPath* path) const;

    ChainWaiter& waiter() { return *mWaiter; }
    pid_t tid() const { return mTid; }
    // Around a two-way call: while the outermost one lasts, the chain's calls that come back
    // through other processes are handed to this thread.
    void enterChain(uint64_t chain);
    void leaveChain();

    pid_t callingPid() const { return mCallingPid; }
    uid_t callingUid() const { return mCallingUid; }
    void setCallingIdentity(pid_t pid, uid_t uid) {
        mCallingPid = pid;
        mCallingUid = uid;
    }

    // Marks the thread as running one incoming call for its lifetime.
    class IncomingCall {
    public:
        // `path` (pathLength as on the wire) stays valid for the call's lifetime.
        IncomingCall(ThreadContext* context, const Credentials& from, CallChannel* channel,
                     bool twoWay, uint64_t chain, uint16_t pathLength = 0,
                     const uint8_t* path = nullptr);
        ~IncomingCall();
        IncomingCall(const IncomingCall&) = delete;
        IncomingCall& operator=(const IncomingCall&) = delete;

    private:
        ThreadContext* const mContext;
        const pid_t mPreviousPid;
        const uid_t mPreviousUid;
    };

    ~ThreadContext();

private:
    ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // Closes the idle channels whose peer is gone, but not the one to `keep`.
    void dropChannelsOfTheDead(pid_t keep);
    // The channel to `pid` in `channels`, opened as `kind` when there is none (or the one
    // there broke and is idle). Null when `pid` cannot be reached.
    CallChannel* openChannel(std::unordered_map<pid_t, std::unique_ptr<CallChannel>>& channels,
                             pid_t pid, ConnectionKind kind, uint64_t chain);

    struct Incoming {
        pid_t pid;
        CallChannel* channel;
        bool twoWay;
        uint64_t chain;
        uint16_t pathLength;
        // In the call's received frame.
        const uint8_t* path;
    };

    IPCThreadState mState;
    const uint64_t mGeneration;
    pid_t mCallingPid;
    uid_t mCallingUid;
    // Cached: getpid is a system call.
    const pid_t mPid;
    const pid_t mTid;
    std::vector<Incoming> mIncoming;
    std::shared_ptr<ChainWaiter> mWaiter;
    int mChainDepth = 0;
    uint64_t mChain = 0;
    std::unordered_map<pid_t, std::unique_ptr<CallChannel>> mChannels;
    // The entry of mChannels the last ordinary call went out on: a thread mostly calls one
    // process again and again.
    pid_t mLastPid = 0;
    CallChannel* mLastChannel = nullptr;
    std::unordered_map<pid_t, std::unique_ptr<CallChannel>> mChainChannels;
};

}  // namespace internal
}  // namespace android
