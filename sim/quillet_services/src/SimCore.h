// What the simulated services share: the record of calls, the callback worker and the failures
// a test asked for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <binder/Status.h>

namespace kiro {
namespace sim {

// One line per call a service received, in arrival order.
class Journal {
public:
    void add(std::string line);
    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
};

// Runs callbacks to clients on one worker thread, in the order posted. The services answer the
// call first and call back afterwards, as the real services do, so a client never receives a
// callback while its own call is still waiting (and holding its manager lock).
class CallbackQueue {
public:
    CallbackQueue();
    ~CallbackQueue();
    CallbackQueue(const CallbackQueue&) = delete;
    CallbackQueue& operator=(const CallbackQueue&) = delete;

    void post(std::function<void()> task);
    // Returns once every task posted before the call has run.
    void drain();

private:
    void run();

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<std::function<void()>> mTasks;
    bool mBusy = false;
    bool mStopping = false;
    std::thread mWorker;
};

// Exceptions a test asked a method to answer with, each for a number of calls, and methods a
// test asked to hold: their calls wait until released, as a slow service would keep them.
class Faults {
public:
    void inject(const std::string& method, int32_t exceptionCode, int count);
    void hold(const std::string& method);
    void release(const std::string& method);
    // Waits while the method is held. Then true when a failure is pending for it; *status then
    // holds it.
    bool take(const std::string& method, android::binder::Status* status);

private:
    struct Pending {
        int32_t exceptionCode;
        int remaining;
    };
    std::mutex mLock;
    std::condition_variable mReleased;
    std::map<std::string, Pending> mPending;
    std::set<std::string> mHeld;
};

struct SimContext {
    Journal journal;
    CallbackQueue callbacks;
    Faults faults;
};

// The process's one context; created on first use and kept until exit.
SimContext& simContext();

// A request is journaled before anything else; a failure a test scripted for its method then
// answers in its place. True when *failure is that answer.
bool refused(const std::string& entry, const std::string& method, android::binder::Status* failure);

// Helpers for the journal and the control commands.
std::string hex(const std::vector<uint8_t>& bytes);
bool parseHex(const std::string& text, std::vector<uint8_t>* bytes);
bool parseInt(const std::string& text, long long* value);
bool parseBool(const std::string& text, bool* value);

} // namespace sim
} // namespace kiro
