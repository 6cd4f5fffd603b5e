#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace android {
namespace internal {

// Something the control thread watches: a listening socket, a connection still to say what
// it is, or a connection that carries reference counts, acknowledgements and, by closing,
// the death of a peer.
class Watch {
public:
    virtual ~Watch() = default;
    virtual int watchedFd() const = 0;
    // Runs on the control thread when the socket is readable or closed.
    virtual void onReadable() = 0;
};

// The one internal thread of a process. It never runs application code that a call brings
// (that is for pool threads); it accepts connections, answers reference counts and notices
// peers going away, so all of that works before and without a thread pool.
class ControlLoop {
public:
    ControlLoop();
    ~ControlLoop();
    ControlLoop(const ControlLoop&) = delete;
    ControlLoop& operator=(const ControlLoop&) = delete;

    bool start();
    // From any thread.
    void add(const std::shared_ptr<Watch>& watch);
    // From the control thread only; the watch is freed after the events of this round.
    void remove(Watch* watch);

private:
    void run();

    int mEpoll = -1;
    uint64_t mGeneration;
    std::mutex mLock;
    std::unordered_map<Watch*, std::shared_ptr<Watch>> mWatches;
    std::vector<std::shared_ptr<Watch>> mRetired;
};

}  // namespace internal
}  // namespace android
