// Lets a death notice reach its manager only while the manager exists.
#pragma once

#include <functional>
#include <mutex>

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

// The managers are process-wide and destroyed at exit, while binder pool threads may still be
// delivering a death notice. The manager's recipient calls run(); the manager's destructor
// calls close() first, which waits for a reset in progress and stops later ones. Lock order:
// this gate's lock, then the manager lock (the destructor takes only this one).
class ResetGate {
public:
    explicit ResetGate(std::function<void()> reset) : mReset(std::move(reset)) {}

    void run() {
        std::lock_guard<std::mutex> lock(mLock);
        if (mReset) {
            mReset();
        }
    }

    void close() {
        std::lock_guard<std::mutex> lock(mLock);
        mReset = nullptr;
    }

private:
    std::mutex mLock;
    std::function<void()> mReset;
};

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
