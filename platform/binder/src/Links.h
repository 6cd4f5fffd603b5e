#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <binder/Binder.h>

#include "Connection.h"
#include "ControlLoop.h"

namespace android {
namespace internal {

class Runtime;

// This process's link to a process whose objects it holds proxies for. References are
// counted over it (Acquire answered before a proxy is handed out, Release when the proxy
// goes), and its closing is how the owner's death is noticed: the kernel closes it the
// moment the owner exits, however it exits.
class Link : public Watch {
public:
    Link(Runtime* runtime, std::unique_ptr<Connection> connection, pid_t peer);

    pid_t peer() const { return mPeer; }
    bool alive();

    // Takes a reference to the owner's object `id` and waits until the owner confirms it.
    // DEAD_OBJECT when the owner has no such object or is gone.
    status_t acquire(uint64_t id);
    // Gives one reference back; does not wait.
    void release(uint64_t id);

    int watchedFd() const override { return mConnection->fd(); }
    void onReadable() override;

private:
    void fail();

    Runtime* const mRuntime;
    const std::unique_ptr<Connection> mConnection;
    const pid_t mPeer;
    std::mutex mSendLock;

    std::mutex mLock;
    std::condition_variable mAnswered;
    bool mDead = false;
    uint32_t mNextSequence = 1;
    std::unordered_map<uint32_t, status_t> mResults;
};

// The owner's end of a Link: the references that one peer holds on this process's objects,
// all given back when the peer goes away.
class AcceptedLink : public Watch {
public:
    AcceptedLink(Runtime* runtime, std::unique_ptr<Connection> connection);

    int watchedFd() const override { return mConnection->fd(); }
    void onReadable() override;

private:
    void close();

    Runtime* const mRuntime;
    const std::unique_ptr<Connection> mConnection;
    std::unordered_map<uint64_t, uint32_t> mCounts;
};

}  // namespace internal
}  // namespace android
