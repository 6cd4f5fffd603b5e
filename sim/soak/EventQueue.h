// The events a soak client's callbacks deliver on binder and timer threads, taken in order by
// the client's loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "SoakReport.h"

namespace soak {

template <typename Event>
class EventQueue {
public:
    virtual ~EventQueue() = default;

    void add(const Event& event) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mEvents.push_back(event);
            noted(event);
        }
        mChanged.notify_all();
    }

    // Takes events until `accept` takes one; false when the time runs out or the process is
    // asked to stop first. Events not taken are dropped: the loop asks only for what answers its
    // current request.
    template <typename Accept>
    bool waitFor(std::chrono::milliseconds timeout, Accept accept) {
        std::unique_lock<std::mutex> lock(mLock);
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (!mEvents.empty()) {
                Event e = mEvents.front();
                mEvents.pop_front();
                if (accept(e)) return true;
            }
            if (stopping() || mChanged.wait_until(lock, deadline) == std::cv_status::timeout) {
                return false;
            }
        }
    }

protected:
    // Runs under the queue's lock as each event comes, for what a client keeps beside the queue
    // (the latest state, a count of deaths); the loop reads that through locked().
    virtual void noted(const Event&) {}

    template <typename T>
    T locked(const T& kept) {
        std::lock_guard<std::mutex> guard(mLock);
        return kept;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<Event> mEvents;
};

}  // namespace soak
