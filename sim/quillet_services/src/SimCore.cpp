/*
 * Keeps the journal, the scripted failures and the callback worker that the simulated services
 * share through one process-wide context. A service method goes through refused, which records the
 * call, waits out a hold and picks up a scripted failure. Callbacks owed to clients go to the
 * queue, whose worker runs them one at a time. Each part has its own lock, and no task runs under
 * the queue's lock.
 */
#include "SimCore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kiro {
namespace sim {

void Journal::add(std::string line) {
    std::lock_guard<std::mutex> lock(mLock);
    mLines.push_back(std::move(line));
}

std::vector<std::string> Journal::lines() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mLines;
}

void Journal::clear() {
    std::lock_guard<std::mutex> lock(mLock);
    mLines.clear();
}

CallbackQueue::CallbackQueue() : mWorker([this] { run(); }) {}

// Tasks still queued are run before the join returns, because run leaves its loop only when the
// queue is empty.
CallbackQueue::~CallbackQueue() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
    }
    mChanged.notify_all();
    mWorker.join();
}

void CallbackQueue::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mTasks.push_back(std::move(task));
    }
    // The worker and drain wait on the same condition, so waking a single thread could pick a
    // drainer and leave the task unseen.
    mChanged.notify_all();
}

void CallbackQueue::drain() {
    std::unique_lock<std::mutex> lock(mLock);
    // mBusy covers the task already taken off the queue but not finished. A task must not call
    // drain itself: mBusy stays true until that task returns.
    mChanged.wait(lock, [this] { return mTasks.empty() && !mBusy; });
}

void CallbackQueue::run() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mChanged.wait(lock, [this] { return mStopping || !mTasks.empty(); });
        if (mTasks.empty()) {
            return;
        }
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        mBusy = true;
        // Unlocked while the task runs, so the task itself or other threads can post meanwhile.
        lock.unlock();
        task();
        lock.lock();
        mBusy = false;
        mChanged.notify_all();
    }
}

void Faults::inject(const std::string& method, int32_t exceptionCode, int count) {
    std::lock_guard<std::mutex> lock(mLock);
    if (count <= 0 || exceptionCode == 0) {
        mPending.erase(method);
        return;
    }
    mPending[method] = Pending{exceptionCode, count};
}

void Faults::hold(const std::string& method) {
    std::lock_guard<std::mutex> lock(mLock);
    mHeld.insert(method);
}

void Faults::release(const std::string& method) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mHeld.erase(method);
    }
    mReleased.notify_all();
}

bool Faults::take(const std::string& method, android::binder::Status* status) {
    std::unique_lock<std::mutex> lock(mLock);
    // The wait comes before the lookup, so a failure injected during a hold still applies to the
    // held call.
    mReleased.wait(lock, [&] { return mHeld.count(method) == 0; });
    auto found = mPending.find(method);
    if (found == mPending.end()) {
        return false;
    }
    *status = android::binder::Status::fromExceptionCode(found->second.exceptionCode,
                                                         android::String8("injectedFailure"));
    // With a count of 2, the first call leaves 1, the second erases the entry, and the third
    // returns false.
    if (--found->second.remaining == 0) {
        mPending.erase(found);
    }
    return true;
}

SimContext& simContext() {
    // Never destroyed: binder threads may still post callbacks while the process exits.
    static SimContext* context = new SimContext();
    return *context;
}

bool refused(const std::string& entry, const std::string& method,
             android::binder::Status* failure) {
    // Journaled before take can block, so a held call already shows in the journal.
    simContext().journal.add(entry);
    return simContext().faults.take(method, failure);
}

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X", byte);
        text += digits;
    }
    return text;
}

bool parseHex(const std::string& text, std::vector<uint8_t>* bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    std::vector<uint8_t> parsed;
    for (size_t i = 0; i < text.size(); i += 2) {
        long long value = 0;
        if (!parseInt("0x" + text.substr(i, 2), &value)) {
            return false;
        }
        parsed.push_back(static_cast<uint8_t>(value));
    }
    *bytes = std::move(parsed);
    return true;
}

bool parseInt(const std::string& text, long long* value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 reads the prefix: "0x1F" gives 31 and "010" gives 8. Overflow sets errno, which is
    // why it is cleared first.
    long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    *value = parsed;
    return true;
}

bool parseBool(const std::string& text, bool* value) {
    if (text == "1" || text == "true") {
        *value = true;
        return true;
    }
    if (text == "0" || text == "false") {
        *value = false;
        return true;
    }
    return false;
}

} // namespace sim
} // namespace kiro
