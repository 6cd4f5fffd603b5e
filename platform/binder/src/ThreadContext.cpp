#include "ThreadContext.h"

#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "CallChannel.h"
#include "Generation.h"
#include "Runtime.h"

namespace android {
namespace internal {

namespace {

struct ContextHolder {
    std::unique_ptr<ThreadContext> context;
};

thread_local ContextHolder tContext;

void onChainSignal(int) {}

}  // namespace

int chainSignal() {
    static const int number = [] {
        const int signal = SIGRTMIN + 6;
        struct sigaction action {};
        action.sa_handler = onChainSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: the signal is there to end a wait.
        action.sa_flags = 0;
        sigaction(signal, &action, nullptr);
        return signal;
    }();
    return number;
}

void takePendingChainSignal() {
    sigset_t pending;
    sigpending(&pending);
}

bool ChainWaiter::setBlocked(bool blocked) {
    if (blocked) {
        // In the one order of the hand-over's store of `pending` and the nudge's look at the
        // wait (all seq_cst): either the work handed before this wait is seen (`pending`, read
        // before the thread blocks), or the nudge sees the thread waiting.
        mWait.store(kWaiting);
        return false;
    }
    if (mWait.exchange(kAwake, std::memory_order_acq_rel) != kSignalled) return false;
    // The nudge that marked this thread may not have sent its signal yet; once it lets go of
    // the lock it has.
    std::lock_guard<std::mutex> lock(mLock);
    return true;
}

ChainWaiter::Job ChainWaiter::take() {
    std::lock_guard<std::mutex> lock(mLock);
    Job job;
    if (!mHanded.empty()) {
        job = std::move(mHanded.front());
        mHanded.erase(mHanded.begin());
    }
    pending.store(!mHanded.empty(), std::memory_order_release);
    return job;
}

bool ChainWaiter::hand(Job& job) {
    std::lock_guard<std::mutex> lock(mLock);
    if (mRetired.load(std::memory_order_acquire)) return false;
    mHanded.push_back(std::move(job));
    // Both seq_cst, as in retire: either the thread sees this work pending as it retires and
    // takes it, or this sees the thread retired and takes the work back.
    pending.store(true);
    if (mRetired.load()) {
        job = std::move(mHanded.back());
        mHanded.pop_back();
        pending.store(!mHanded.empty(), std::memory_order_release);
        return false;
    }
    return true;
}

std::vector<ChainWaiter::Job> ChainWaiter::retire() {
    mRetired.store(true);
    // Nothing handed: a hand-over still under way sees the thread retired (see hand).
    if (!pending.load()) return {};
    std::lock_guard<std::mutex> lock(mLock);
    pending.store(false, std::memory_order_release);
    return std::move(mHanded);
}

bool ChainWaiter::nudge() {
    // The lock is held across the signal, so the thread cannot leave its wait in between
    // and take the signal somewhere else.
    std::lock_guard<std::mutex> lock(mLock);
    if (mRetired.load(std::memory_order_relaxed) || mHanded.empty()) return false;
    // Signalled again while it still waits: a signal sent just before the wait began is lost.
    int state = mWait.load();
    while (state != kAwake && !mWait.compare_exchange_weak(state, kSignalled)) {
    }
    if (state != kAwake) syscall(SYS_tgkill, mPid, mTid, chainSignal());
    return true;
}

ThreadContext::ThreadContext()
    : mState(this),
      mGeneration(currentGeneration()),
      mCallingPid(getpid()),
      mCallingUid(geteuid()),
      mPid(mCallingPid),
      mTid(static_cast<pid_t>(syscall(SYS_gettid))),
      mWaiter(std::make_shared<ChainWaiter>(mPid, mTid)) {}

ThreadContext::~ThreadContext() {
    if (mChain == 0 || mGeneration != currentGeneration()) return;
    Runtime* runtime = Runtime::selfIfExists();
    if (runtime != nullptr) runtime->unregisterChain(mChain, mWaiter.get());
}

ThreadContext* ThreadContext::current() {
    ThreadContext* context = tContext.context.get();
    if (context != nullptr && context->mGeneration == currentGeneration()) return context;
    if (context != nullptr) {
        // Forked child: the old context's connections were closed by the fork handler and it
        // may still be in use further up this thread's stack, so it is kept, not destroyed.
        (void)tContext.context.release();
    }
    tContext.context.reset(new ThreadContext());
    return tContext.context.get();
}

uint64_t ThreadContext::outgoingChain(ChainPath* path) const {
    path->length = 0;
    for (auto it = mIncoming.rbegin(); it != mIncoming.rend(); ++it) {
        if (!it->twoWay || it->chain == 0) continue;
        // The served call's path and its sender, less this process: whoever this call
        // reaches knows it by its connection.
        if (it->pathLength == kChainPathLost) {
            path->length = kChainPathLost;
            return it->chain;
        }
        for (uint16_t i = 0; i < it->pathLength; ++i) {
            uint32_t pid;
            memcpy(&pid, it->path + i * sizeof(pid), sizeof(pid));
            if (pid != static_cast<uint32_t>(mPid)) path->pids[path->length++] = pid;
        }
        const pid_t sender = it->pid;
        if (sender != chainProcess(it->chain) && sender != mPid && !path->reaches(sender)) {
            // Too long to carry: every process the chain goes to may be further up it.
            if (path->length == kMaxChainPath) {
                path->length = kChainPathLost;
            } else {
                path->pids[path->length++] = static_cast<uint32_t>(sender);
            }
        }
        return it->chain;
    }
    return makeChain(mPid, mTid);
}

void ThreadContext::enterChain(uint64_t chain) {
    if (mChainDepth++ > 0) return;
    mWaiter->mRetired.store(false, std::memory_order_release);
    // The entry stays between calls (a retired waiter refuses what it is handed), so a
    // thread that keeps calling in its own chain registers once.
    if (chain == mChain) return;
    Runtime* runtime = Runtime::self();
    if (mChain != 0) runtime->unregisterChain(mChain, mWaiter.get());
    runtime->registerChain(chain, mWaiter);
    mChain = chain;
}

void ThreadContext::leaveChain() {
    if (--mChainDepth > 0) return;
    std::vector<ChainWaiter::Job> late = mWaiter->retire();
    // Handed over just as the chain ended: served on the pool like any other incoming call.
    for (auto& job : late) Runtime::self()->pool().post(std::move(job));
}

CallChannel* ThreadContext::channelFor(pid_t pid, uint64_t chain, const ChainPath& path) {
    for (auto it = mIncoming.rbegin(); it != mIncoming.rend(); ++it) {
        if (it->twoWay && it->pid == pid && !it->channel->broken()) return it->channel;
    }
    if (pid != mPid && (chainProcess(chain) == pid || path.reaches(pid))) {
        return openChannel(mChainChannels, pid, ConnectionKind::Chain, chain);
    }
    if (mLastChannel != nullptr && mLastPid == pid && !mLastChannel->broken()) return mLastChannel;
    CallChannel* channel = openChannel(mChannels, pid, ConnectionKind::Calls, 0);
    mLastPid = pid;
    mLastChannel = channel;
    return channel;
}

CallChannel* ThreadContext::openChannel(
        std::unordered_map<pid_t, std::unique_ptr<CallChannel>>& channels, pid_t pid,
        ConnectionKind kind, uint64_t chain) {
    std::unique_ptr<CallChannel>& channel = channels[pid];
    if (channel && channel->broken()) {
        // A broken channel still running a call further up this thread's stack stays until
        // that call returns.
        if (channel->inUse() > 0) return nullptr;
        channel.reset();
    }
    if (!channel) {
        dropChannelsOfTheDead(pid);
        Runtime* runtime = Runtime::self();
        std::unique_ptr<Connection> connection =
                Connection::connect(runtime->socketPathFor(pid), kind, chain);
        if (!connection || connection->peer().pid != pid) return nullptr;
        channel.reset(new CallChannel(std::move(connection)));
    }
    return channel.get();
}

// A thread never calls a process again once it died, so its channel there would stay open for
// the thread's life: a service that dies and restarts again and again would leave one socket
// per death in every thread that called it. A new channel opens when a new process is called,
// restarted services included, so that is when the dead ones are closed.
void ThreadContext::dropChannelsOfTheDead(pid_t keep) {
    for (auto* channels : {&mChannels, &mChainChannels}) {
        for (auto it = channels->begin(); it != channels->end();) {
            const std::unique_ptr<CallChannel>& channel = it->second;
            if (it->first != keep && channel && channel->inUse() == 0 && channel->peerClosed()) {
                if (channel.get() == mLastChannel) mLastChannel = nullptr;
                it = channels->erase(it);
            } else {
                ++it;
            }
        }
    }
}

ThreadContext::IncomingCall::IncomingCall(ThreadContext* context, const Credentials& from,
                                          CallChannel* channel, bool twoWay, uint64_t chain,
                                          uint16_t pathLength, const uint8_t* path)
    : mContext(context), mPreviousPid(context->mCallingPid), mPreviousUid(context->mCallingUid) {
    context->mIncoming.push_back(Incoming{from.pid, channel, twoWay, chain, pathLength, path});
    context->setCallingIdentity(from.pid, from.uid);
}

ThreadContext::IncomingCall::~IncomingCall() {
    mContext->mIncoming.pop_back();
    mContext->setCallingIdentity(mPreviousPid, mPreviousUid);
}

}  // namespace internal

// ---- IPCThreadState ----

IPCThreadState::IPCThreadState(internal::ThreadContext* context) : mContext(context) {}
IPCThreadState::~IPCThreadState() = default;

IPCThreadState* IPCThreadState::self() { return internal::ThreadContext::current()->state(); }
IPCThreadState* IPCThreadState::selfOrNull() { return self(); }

sp<ProcessState> IPCThreadState::process() { return ProcessState::self(); }

pid_t IPCThreadState::getCallingPid() const { return mContext->callingPid(); }
uid_t IPCThreadState::getCallingUid() const { return mContext->callingUid(); }

int64_t IPCThreadState::clearCallingIdentity() {
    const int64_t token = (static_cast<int64_t>(mContext->callingUid()) << 32) |
                          static_cast<uint32_t>(mContext->callingPid());
    mContext->setCallingIdentity(getpid(), geteuid());
    return token;
}

void IPCThreadState::restoreCallingIdentity(int64_t token) {
    mContext->setCallingIdentity(static_cast<pid_t>(token & 0xffffffff),
                                 static_cast<uid_t>(static_cast<uint64_t>(token) >> 32));
}

void IPCThreadState::setStrictModePolicy(int32_t policy) { mStrictModePolicy = policy; }
int32_t IPCThreadState::getStrictModePolicy() const { return mStrictModePolicy; }

void IPCThreadState::joinThreadPool(bool /*isMain*/) { internal::Runtime::self()->joinThreadPool(); }
void IPCThreadState::stopProcess(bool /*immediate*/) { internal::Runtime::self()->stopThreadPool(); }
void IPCThreadState::flushCommands() {}
status_t IPCThreadState::clearLastError() { return OK; }

}  // namespace android
