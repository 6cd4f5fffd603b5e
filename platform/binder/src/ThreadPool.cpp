#include "ThreadPool.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <thread>

#include <log/log.h>

#include "CallChannel.h"
#include "Generation.h"
#include "Runtime.h"
#include "ThreadContext.h"

#undef LOG_TAG
#define LOG_TAG "binder"

namespace android {
namespace internal {

namespace {

// From the thread's binder context, which a forked child makes anew (a cached thread id
// would name the parent's thread there).
pid_t currentTid() { return ThreadContext::current()->tid(); }

// Whether this thread is one of the pool's and counted busy: exit called from a call it serves
// does not wait for itself.
thread_local bool tBusyInPool = false;

void quiesceAtExit() {
    if (Runtime* runtime = Runtime::selfIfExists()) {
        runtime->pool().quiesce(std::chrono::milliseconds(1000));
    }
}

}  // namespace

ThreadPool::Session::Session(std::unique_ptr<Connection> connection)
    : fd(connection->fd()), channel(std::move(connection)) {}

ThreadPool::ThreadPool(pid_t pid) : mPid(pid) {}

std::string ThreadPool::nextThreadName() {
    char name[16];
    snprintf(name, sizeof(name), "Binder:%d_%X", mPid, ++mThreadCount);
    return name;
}

bool ThreadPool::openLocked() {
    if (mEpoll >= 0) return true;
    mGeneration = currentGeneration();
    mEpoll = registerFd(epoll_create1(EPOLL_CLOEXEC));
    // A semaphore: one count per posted piece of work, so it stays readable while any waits.
    mWorkFd = registerFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE));
    if (mEpoll < 0 || mWorkFd < 0) {
        ALOGE("cannot make the binder pool's wait set");
        return false;
    }
    struct epoll_event event {};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWorkFd, &event);
    return true;
}

void ThreadPool::armLocked(Session* session, bool first) {
    struct epoll_event event {};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    event.data.ptr = session;
    epoll_ctl(mEpoll, first ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, session->fd, &event);
}

void ThreadPool::setMaxThreads(size_t count) {
    std::lock_guard<std::mutex> lock(mLock);
    mMaxThreads = count;
    updateSendBackLocked();
}

void ThreadPool::updateSendBackLocked() {
    mSendBack.store(mStopping || mSessions.size() >= mMaxThreads);
}

void ThreadPool::enableLocked() {
    if (!mEnabled) {
        // Registered once the pool serves, hence after the static objects of the libraries
        // loaded so far were made: exit runs it before it destroys them. A forked child
        // inherits it and quiesces its own pool.
        static bool registered = false;
        if (!registered) {
            registered = true;
            atexit(quiesceAtExit);
        }
    }
    mEnabled = true;
    for (Session* session : mWaiting) armLocked(session, true);
    mWaiting.clear();
}

void ThreadPool::start() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mLoopStarted || !openLocked()) return;
        mLoopStarted = true;
        ++mSpawned;
        enableLocked();
    }
    spawn();
}

void ThreadPool::join() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!openLocked()) return;
        enableLocked();
    }
    loop();
}

void ThreadPool::spawn() {
    const std::string name = nextThreadName();
    std::thread([this, name] {
        pthread_setname_np(pthread_self(), name.c_str());
        loop();
    }).detach();
}

void ThreadPool::stop() {
    std::lock_guard<std::mutex> lock(mLock);
    mStopping = true;
    updateSendBackLocked();
    sendKeepersBackLocked();
    // Left unread, the count keeps every thread's wait returning until each has seen this.
    const uint64_t one = 1;
    if (mWorkFd >= 0 && write(mWorkFd, &one, sizeof(one)) < 0) ALOGW("cannot wake the pool");
}

void ThreadPool::quiesce(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mLock);
    mQuiescing = true;
    mStopping = true;
    updateSendBackLocked();
    sendKeepersBackLocked();
    const size_t self = tBusyInPool ? 1 : 0;
    if (!mIdleChanged.wait_for(lock, limit, [&] { return mBusy <= self; })) {
        ALOGW("binder pool still busy at exit");
    }
}

bool ThreadPool::beginBusyLocked() {
    if (mQuiescing) return false;
    ++mBusy;
    tBusyInPool = true;
    return true;
}

void ThreadPool::endBusy() {
    std::lock_guard<std::mutex> lock(mLock);
    endBusyLocked();
}

void ThreadPool::endBusyLocked() {
    --mBusy;
    tBusyInPool = false;
    if (mQuiescing) mIdleChanged.notify_all();
}

bool ThreadPool::quiescing() {
    // A kept thread is counted busy while it waits, so quiesce waits for it whichever value
    // it reads here.
    return mQuiescing.load(std::memory_order_acquire);
}

bool ThreadPool::started() {
    std::lock_guard<std::mutex> lock(mLock);
    return mEnabled;
}

void ThreadPool::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!openLocked()) return;
    mWork.push_back(std::move(work));
    const uint64_t one = 1;
    if (write(mWorkFd, &one, sizeof(one)) < 0) ALOGW("cannot wake the pool");
    // Every thread may be kept by a connection or busy: the work must not wait for a call.
    if (mEnabled && mIdle == 0 && mSpawned < mMaxThreads && !mStopping) {
        ++mSpawned;
        spawn();
    }
}

void ThreadPool::serve(std::unique_ptr<Connection> connection) {
    auto session = std::make_unique<Session>(std::move(connection));
    Session* raw = session.get();
    std::lock_guard<std::mutex> lock(mLock);
    if (!openLocked()) return;
    mSessions.emplace(raw, std::move(session));
    updateSendBackLocked();
    if (mSendBack.load()) sendKeepersBackLocked();
    if (mEnabled) {
        armLocked(raw, true);
    } else {
        mWaiting.push_back(raw);
    }
}

void ThreadPool::loop() {
    const uint64_t generation = mGeneration;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            ++mIdle;
        }
        struct epoll_event event {};
        const int n = epoll_wait(mEpoll, &event, 1, -1);
        if (generation != currentGeneration()) return;
        std::function<void()> work;
        Session* session = nullptr;
        bool more = false;
        {
            std::lock_guard<std::mutex> lock(mLock);
            --mIdle;
            if (n < 0 && errno != EINTR) return;
            if (n <= 0) continue;
            // Left unarmed and unread: the process is going away.
            if (!beginBusyLocked()) return;
            if (event.data.ptr == nullptr) {
                if (mWork.empty()) {
                    endBusyLocked();
                    if (mStopping) return;
                    continue;
                }
                uint64_t count;
                if (read(mWorkFd, &count, sizeof(count)) < 0) {
                    endBusyLocked();
                    continue;
                }
                work = std::move(mWork.front());
                mWork.pop_front();
            } else {
                session = static_cast<Session*>(event.data.ptr);
                // The last idle thread took a call: make another while the limit allows, so
                // the next caller finds one waiting.
                if (mIdle == 0 && mSpawned < mMaxThreads && !mStopping) {
                    ++mSpawned;
                    more = true;
                }
            }
        }
        if (more) spawn();
        if (work) {
            work();
        } else {
            serveSession(session);
        }
        endBusy();
    }
}

bool ThreadPool::signalKeeperLocked(Session* session) {
    int state = session->wait.load();
    if (state == Session::kAwake) return false;
    session->leave.store(true);
    while (state != Session::kAwake &&
           !session->wait.compare_exchange_weak(state, Session::kSignalled)) {
    }
    if (state == Session::kAwake) return false;
    syscall(SYS_tgkill, mPid, session->keeper.load(std::memory_order_relaxed), chainSignal());
    return true;
}

void ThreadPool::sendKeepersBackLocked() {
    // A thread about to wait on its connection either sees mSendBack, set before this, or
    // is seen waiting here and signalled (seq_cst on both sides, see serveSession).
    bool any = false;
    for (auto& entry : mSessions) {
        if (signalKeeperLocked(entry.second.get())) any = true;
    }
    if (!any || mNudging) return;
    // A signal that comes just before its thread begins to wait is lost: signal again until
    // every thread sent back has left.
    mNudging = true;
    std::thread([this] {
        const struct timespec pause = {0, 1000 * 1000};
        for (;;) {
            nanosleep(&pause, nullptr);
            std::lock_guard<std::mutex> lock(mLock);
            bool waiting = false;
            for (auto& entry : mSessions) {
                Session* session = entry.second.get();
                if (!session->leave.load(std::memory_order_acquire)) continue;
                if (signalKeeperLocked(session)) waiting = true;
            }
            if (!waiting) {
                mNudging = false;
                return;
            }
        }
    }).detach();
}

std::unique_ptr<ThreadPool::Session> ThreadPool::dropLocked(Session* session) {
    epoll_ctl(mEpoll, EPOLL_CTL_DEL, session->fd, nullptr);
    std::unique_ptr<Session> gone;
    auto it = mSessions.find(session);
    if (it != mSessions.end()) {
        gone = std::move(it->second);
        mSessions.erase(it);
    }
    updateSendBackLocked();
    return gone;
}

bool ThreadPool::handToChain(Session* session, Received& taken) {
    const Frame& frame = taken.frame;
    if (frame.type() != FrameType::Transaction ||
        (frame.header.flags & IBinder::FLAG_ONEWAY) != 0) {
        return false;
    }
    const uint64_t chain = (static_cast<uint64_t>(frame.header.sequence) << 32) |
                           frame.header.chainThread;
    // Most calls belong to no chain a thread of this process waits in: they are served here
    // without making the job below, and without asking the chain registry (a lock) when the
    // call itself shows that this process cannot be waiting in its chain.
    if (chain == 0 || !mayWaitInChain(frame, mPid) || !Runtime::self()->waitsIn(chain)) {
        return false;
    }
    auto received = std::make_shared<Received>(std::move(taken));
    // A call of a chain that a thread of this process waits in goes to that thread, whichever
    // connection it came on; the connection comes back to the pool once it is answered.
    std::function<void()> job = [this, session, received = received]() mutable {
        const bool alive = session->channel.serve(received->frame);
        received.reset();
        // Destroyed outside the lock: letting go of the objects of its last reply may run code.
        std::unique_ptr<Session> gone;
        std::lock_guard<std::mutex> lock(mLock);
        if (alive) {
            armLocked(session, false);
        } else {
            gone = dropLocked(session);
        }
    };
    if (Runtime::self()->handToChain(chain, job)) return true;
    // The waiter left the chain in between: served here after all.
    taken = std::move(*received);
    return false;
}

void ThreadPool::serveSession(Session* session) {
    // The first frame is there (the wait set said so); later ones are waited for here while
    // the connection keeps this thread.
    chainSignal();
    session->keeper.store(currentTid(), std::memory_order_relaxed);
    bool kept = false;
    for (;;) {
        bool alive;
        {
            // Gone before the connection is armed again or dropped: its buffer goes back to
            // the connection, which only one thread may touch at a time.
            Received received;
            const status_t status =
                    session->channel.receiveFrame(&received, kept ? &session->leave : nullptr);
            if (kept && session->wait.exchange(Session::kAwake, std::memory_order_acq_rel) ==
                                Session::kSignalled) {
                // Sent back as the wait ended: the signal is out once mLock is free.
                { std::lock_guard<std::mutex> lock(mLock); }
                takePendingChainSignal();
            }
            if (status == OK && quiescing()) return;
            if (status == OK && handToChain(session, received)) return;
            if (status == TIMED_OUT) {
                alive = true;
            } else {
                alive = status == OK && session->channel.serve(received.frame);
            }
        }
        if (!alive) {
            std::unique_ptr<Session> gone;
            std::lock_guard<std::mutex> lock(mLock);
            gone = dropLocked(session);
            return;
        }
        // In the one order of sendKeepersBackLocked's operations (all seq_cst): either this
        // sees why the thread must not stay, or the thread is seen waiting and signalled.
        session->wait.store(Session::kWaiting);
        if (mSendBack.load() || session->leave.load()) {
            const bool signalled = session->wait.exchange(Session::kAwake,
                                                          std::memory_order_acq_rel) ==
                                   Session::kSignalled;
            {
                std::lock_guard<std::mutex> lock(mLock);
                session->leave.store(false, std::memory_order_release);
                armLocked(session, false);
            }
            if (signalled) takePendingChainSignal();
            return;
        }
        kept = true;
    }
}

}  // namespace internal
}  // namespace android
