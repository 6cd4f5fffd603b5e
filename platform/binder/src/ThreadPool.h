#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Connection.h"

namespace android {
namespace internal {

// The binder pool of a process. Nothing that a call brings runs before the process starts
// it (startThreadPool) or joins it (joinThreadPool), as on the device: until then incoming
// call connections wait, and so do death notices.
//
// Each incoming call connection gets a pool thread of its own that reads its requests from
// the socket itself; work that is not a call (death notices, releasing references) runs on
// the loop threads: the one startThreadPool makes and every thread that joins.
class ThreadPool {
public:
    explicit ThreadPool(pid_t pid);

    void start();
    void join();
    void stop();
    bool started();

    // Runs `work` on a loop thread, once one exists.
    void post(std::function<void()> work);
    // Serves `connection` on a thread of its own, now or when the pool starts.
    void serve(std::unique_ptr<Connection> connection);

    std::string nextThreadName();

private:
    void enableLocked(std::vector<std::unique_ptr<Connection>>* waiting);
    void spawnServer(std::unique_ptr<Connection> connection);
    void loop();

    const pid_t mPid;
    std::mutex mLock;
    std::condition_variable mWake;
    bool mEnabled = false;
    bool mLoopStarted = false;
    bool mStopping = false;
    std::deque<std::function<void()>> mWork;
    std::vector<std::unique_ptr<Connection>> mWaiting;
    std::atomic<int> mThreadCount{0};
};

}  // namespace internal
}  // namespace android
