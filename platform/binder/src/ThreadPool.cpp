#include "ThreadPool.h"

#include <pthread.h>
#include <stdio.h>

#include <thread>

#include "CallChannel.h"

namespace android {
namespace internal {

ThreadPool::ThreadPool(pid_t pid) : mPid(pid) {}

std::string ThreadPool::nextThreadName() {
    char name[16];
    snprintf(name, sizeof(name), "Binder:%d_%X", mPid, ++mThreadCount);
    return name;
}

void ThreadPool::enableLocked(std::vector<std::unique_ptr<Connection>>* waiting) {
    mEnabled = true;
    waiting->swap(mWaiting);
}

void ThreadPool::start() {
    std::vector<std::unique_ptr<Connection>> waiting;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mLoopStarted) return;
        mLoopStarted = true;
        enableLocked(&waiting);
    }
    for (auto& connection : waiting) spawnServer(std::move(connection));
    const std::string name = nextThreadName();
    std::thread([this, name] {
        pthread_setname_np(pthread_self(), name.c_str());
        loop();
    }).detach();
}

void ThreadPool::join() {
    std::vector<std::unique_ptr<Connection>> waiting;
    {
        std::lock_guard<std::mutex> lock(mLock);
        enableLocked(&waiting);
    }
    for (auto& connection : waiting) spawnServer(std::move(connection));
    loop();
}

void ThreadPool::stop() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
    }
    mWake.notify_all();
}

bool ThreadPool::started() {
    std::lock_guard<std::mutex> lock(mLock);
    return mEnabled;
}

void ThreadPool::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mWork.push_back(std::move(work));
    }
    mWake.notify_one();
}

void ThreadPool::serve(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mEnabled) {
            mWaiting.push_back(std::move(connection));
            return;
        }
    }
    spawnServer(std::move(connection));
}

void ThreadPool::spawnServer(std::unique_ptr<Connection> connection) {
    const std::string name = nextThreadName();
    std::thread([name, connection = std::move(connection)]() mutable {
        pthread_setname_np(pthread_self(), name.c_str());
        CallChannel channel(std::move(connection));
        channel.serve();
    }).detach();
}

void ThreadPool::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(mLock);
            mWake.wait(lock, [this] { return mStopping || !mWork.empty(); });
            if (mWork.empty()) return;
            work = std::move(mWork.front());
            mWork.pop_front();
        }
        work();
    }
}

}  // namespace internal
}  // namespace android
