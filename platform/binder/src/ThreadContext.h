#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include <binder/IPCThreadState.h>

#include "Connection.h"

namespace android {
namespace internal {

class CallChannel;

// What binder keeps per thread: the thread's own call connections (one per process it calls)
// and the incoming calls it is running, innermost last.
class ThreadContext {
public:
    // The calling thread's context, made on first use (and made anew in a forked child).
    static ThreadContext* current();

    IPCThreadState* state() { return &mState; }

    // The connection a two-way call to `pid` goes out on. A thread running a two-way call from
    // `pid` answers back on that call's connection, where the waiting caller serves it: that
    // is what lets a service call back into a caller that has no thread pool. Otherwise the
    // thread's own connection to `pid`, opened on first use. Null when `pid` cannot be reached.
    CallChannel* channelFor(pid_t pid);

    pid_t callingPid() const { return mCallingPid; }
    uid_t callingUid() const { return mCallingUid; }
    void setCallingIdentity(pid_t pid, uid_t uid) {
        mCallingPid = pid;
        mCallingUid = uid;
    }

    // Marks the thread as running one incoming call for its lifetime.
    class IncomingCall {
    public:
        IncomingCall(ThreadContext* context, const Credentials& from, CallChannel* channel,
                     bool twoWay);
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

    struct Incoming {
        pid_t pid;
        CallChannel* channel;
        bool twoWay;
    };

    IPCThreadState mState;
    const uint64_t mGeneration;
    pid_t mCallingPid;
    uid_t mCallingUid;
    std::vector<Incoming> mIncoming;
    std::unordered_map<pid_t, std::unique_ptr<CallChannel>> mChannels;
};

}  // namespace internal
}  // namespace android
