#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "CallChannel.h"
#include "Connection.h"

namespace android {
namespace internal {

// The binder pool of a process. Nothing that a call brings runs before the process starts
// it (startThreadPool) or joins it (joinThreadPool), as on the device: until then incoming
// call connections wait, and so do death notices.
//
// Every pool thread waits on all of the process's incoming call connections at once (one
// epoll set, each connection armed for one reader at a time) and serves what it reads
// itself, so no thread is woken to hand a call on. A connection is served by one thread at a
// time, which keeps the calls on it (every one-way call from one process) in order. Threads
// are made when a call finds no idle one, up to the limit (setThreadPoolMaxThreadCount,
// 15 by default, besides the threads that join); calls beyond it wait for a thread.
// Work that is not a call (death notices, releasing references) runs on the same threads.
//
// While the process has fewer incoming connections than the limit, a thread that served a
// call stays with its connection and waits for the next call on the socket itself (one
// system call less each way than going back to the shared wait); once there are as many
// connections as the limit, those threads are sent back to the shared wait with a signal.
class ThreadPool {
public:
    explicit ThreadPool(pid_t pid);

    void start();
    void join();
    void stop();
    // At exit: nothing more that calls bring starts, and what pool threads already run may
    // finish (for at most `limit`) before the process's static objects, which the calls use,
    // are destroyed.
    void quiesce(std::chrono::milliseconds limit);
    bool started();
    void setMaxThreads(size_t count);

    // Runs `work` on a pool thread, once one exists.
    void post(std::function<void()> work);
    // Serves the calls that arrive on `connection`, now or when the pool starts.
    void serve(std::unique_ptr<Connection> connection);

    std::string nextThreadName();

private:
    struct Session {
        explicit Session(std::unique_ptr<Connection> connection);
        const int fd;
        CallChannel channel;
        // Whether a thread stays with this connection and waits on its socket: marked by that
        // thread without mLock around every call it serves. Sending it back (`leave`) moves a
        // waiting thread to signalled, holding mLock until the signal is sent.
        enum : int { kAwake, kWaiting, kSignalled };
        std::atomic<int> wait{kAwake};
        std::atomic<pid_t> keeper{0};
        std::atomic<bool> leave{false};
    };

    bool openLocked();
    void enableLocked();
    // Counts the calling thread as running calls; false once the pool is quiescing.
    bool beginBusyLocked();
    void endBusy();
    void endBusyLocked();
    bool quiescing();
    void armLocked(Session* session, bool first);
    void spawn();
    void loop();
    void serveSession(Session* session);
    bool handToChain(Session* session, Received& received);
    // Takes `session` out of the pool; the caller destroys it once the lock is released.
    std::unique_ptr<Session> dropLocked(Session* session);
    void sendKeepersBackLocked();
    // Signals the thread that waits on `session`'s socket, if one does; false if none does.
    bool signalKeeperLocked(Session* session);
    void updateSendBackLocked();

    const pid_t mPid;
    uint64_t mGeneration = 0;
    int mEpoll = -1;
    int mWorkFd = -1;
    std::mutex mLock;
    bool mEnabled = false;
    bool mLoopStarted = false;
    bool mStopping = false;
    bool mNudging = false;
    std::atomic<bool> mQuiescing{false};
    // Pool threads running a call or work, or kept by a connection (mLock).
    size_t mBusy = 0;
    std::condition_variable mIdleChanged;
    size_t mMaxThreads = 15;
    size_t mSpawned = 0;
    size_t mIdle = 0;
    std::deque<std::function<void()>> mWork;
    std::unordered_map<Session*, std::unique_ptr<Session>> mSessions;
    std::vector<Session*> mWaiting;
    // No thread may stay with its connection: the pool stops, or has as many connections as
    // threads (written under mLock, read without it by the threads that serve).
    std::atomic<bool> mSendBack{false};
    std::atomic<int> mThreadCount{0};
};

}  // namespace internal
}  // namespace android
