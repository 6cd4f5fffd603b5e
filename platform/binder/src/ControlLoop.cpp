/*
 * Runs an epoll loop on a detached thread and calls onReadable on the watches that have events.
 * The map owns the watches while epoll holds only raw pointers, so an event's pointer is looked up
 * in the map before use, and removed watches stay alive until the batch is done.
 */
#include "ControlLoop.h"

#include <errno.h>
#include <pthread.h>
#include <sys/epoll.h>

#include <thread>

#include "Generation.h"

namespace android {
namespace internal {

ControlLoop::ControlLoop() : mGeneration(currentGeneration()) {}

// The loop's thread never ends, so the loop is never destroyed while it runs.
ControlLoop::~ControlLoop() { closeRegisteredFd(mEpoll, mGeneration); }

bool ControlLoop::start() {
    mEpoll = registerFd(epoll_create1(EPOLL_CLOEXEC));
    if (mEpoll < 0) return false;
    std::thread([this] {
        pthread_setname_np(pthread_self(), "binder:control");
        run();
    }).detach();
    return true;
}

void ControlLoop::add(const std::shared_ptr<Watch>& watch) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Stored before epoll knows the descriptor: an event may arrive at once, and run skips
        // pointers the map lacks.
        mWatches[watch.get()] = watch;
    }
    struct epoll_event event {};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.ptr = watch.get();
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, watch->watchedFd(), &event);
}

void ControlLoop::remove(Watch* watch) {
    epoll_ctl(mEpoll, EPOLL_CTL_DEL, watch->watchedFd(), nullptr);
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mWatches.find(watch);
    if (it == mWatches.end()) return;
    // Later events of this batch may still carry the pointer, and the watch's own onReadable may
    // be the caller, so it must not be destroyed here.
    mRetired.push_back(std::move(it->second));
    mWatches.erase(it);
}

void ControlLoop::run() {
    struct epoll_event events[32];
    for (;;) {
        const int n = epoll_wait(mEpoll, events, 32, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // In a forked child this thread does not exist; a stale loop never runs.
        if (mGeneration != currentGeneration()) return;
        for (int i = 0; i < n; ++i) {
            auto* watch = static_cast<Watch*>(events[i].data.ptr);
            bool live;
            {
                std::lock_guard<std::mutex> lock(mLock);
                live = mWatches.count(watch) != 0;
            }
            // Called without mLock, since a handler may call remove, which takes it.
            if (live) watch->onReadable();
        }
        // Declared outside the locked block so that watch destructors run after mLock is released.
        std::vector<std::shared_ptr<Watch>> retired;
        {
            std::lock_guard<std::mutex> lock(mLock);
            retired.swap(mRetired);
        }
    }
}

}  // namespace internal
}  // namespace android
