/*
 * Drives the corvel_osal event queue through immediate and delayed adds, handler passes and timer
 * expiries, and checks what ran, in what order and when. Handlers run only when a test calls
 * corvelOsal_eventQueueProcess; the queue's notify callback merely counts and wakes the waiting
 * test. The fixture's mutex guards the count and the journal, because callbacks can arrive on
 * other threads. It is not recursive, so it must be released before any call into the queue that
 * may notify or run a handler.
 */
#include "corvel_osal.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The queue under test, its notify count, and a journal of the handlers that ran, for one case.
class CorvelOsalEventQueue : public ::testing::Test {
public:
    // The argument handed to record: it carries the fixture along with the name, since a handler
    // receives nothing but one pointer.
    struct Entry {
        CorvelOsalEventQueue* test;
        std::string name;
    };

    void SetUp() override {
        // Set before the queue exists, because notify gets only the queue pointer and finds the
        // fixture through current_.
        current_ = this;
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueInit(&queue_, &CorvelOsalEventQueue::notify));
        start_ = Clock::now();
    }

    void TearDown() override {
        corvelOsal_timeTimerStop(&queue_.timer);
        // Let an expiry already under way finish before the queue goes.
        std::this_thread::sleep_for(20ms);
        // Runs the events that are already ready, so that only delayed ones remain to be freed
        // below.
        corvelOsal_eventQueueProcess(&queue_);
        EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueDeinit(&queue_));
        // Deinit leaves pending events to the owner.
        auto* head = reinterpret_cast<corvelOsal_event_t*>(&queue_.delayed);
        for (corvelOsal_event_t* e = queue_.delayed.next; e != head;) {
            // The link is read first because the event's memory is gone after the free.
            corvelOsal_event_t* next = e->next;
            corvelOsal_heapFree(e);
            e = next;
        }
        // The timer and the mutex go last, once nothing uses the queue any more.
        EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerDelete(&queue_.timer));
        EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexDelete(&queue_.mutex));
        current_ = nullptr;
    }

    // Runs inside the add call for ready events and on a timer expiry for delayed ones, hence the
    // lock around the count.
    static void notify(corvelOsal_eventQueue_t* queue) {
        CorvelOsalEventQueue* self = current_;
        ASSERT_EQ(&self->queue_, queue);
        std::lock_guard<std::mutex> lock(self->mutex_);
        ++self->notifies_;
        self->changed_.notify_all();
    }

    // Appends to both journals under one lock, so ranAt_[i] is the time since start_ at which
    // ran_[i] ran.
    static void record(void* arg) {
        auto* entry = static_cast<Entry*>(arg);
        CorvelOsalEventQueue* self = entry->test;
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->ran_.push_back(entry->name);
        self->ranAt_.push_back(Clock::now() - self->start_);
    }

    // Each Entry has its own allocation, so pointers already queued stay valid when the vector
    // grows. There is no lock here: call it only while no other thread touches entries_.
    Entry* entry(const std::string& name) {
        entries_.push_back(std::make_unique<Entry>(Entry{this, name}));
        return entries_.back().get();
    }

    int notifies() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notifies_;
    }

    // Returns false on timeout. A notify that came before the call still counts, since the
    // predicate looks at the running total.
    bool waitForNotifies(int count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return notifies_ >= count; });
    }

    // Consumes as the daemon's loop does: a pass after each notify, until count handlers ran.
    void runUntil(size_t count, std::chrono::milliseconds timeout = 10s) {
        auto deadline = Clock::now() + timeout;
        // Starting at 0 makes notifies from before this call trigger a first pass at once.
        int seen = 0;
        while (ran().size() < count && Clock::now() < deadline) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_until(lock, deadline, [&] { return notifies_ > seen; });
            // Noted before the pass, so a notify that arrives while handlers run ends the next
            // wait immediately instead of being missed.
            seen = notifies_;
            // Handlers lock the same mutex in record, so holding it across the pass would
            // deadlock.
            lock.unlock();
            ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
        }
    }

    // Returns a copy, so the caller can compare it while handlers go on recording.
    std::vector<std::string> ran() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ran_;
    }

    // Shared by all instances, which works because gtest runs the cases of one process one after
    // another.
    static CorvelOsalEventQueue* current_;
    corvelOsal_eventQueue_t queue_;
    Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int notifies_ = 0;
    std::vector<std::string> ran_;
    std::vector<Clock::duration> ranAt_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

CorvelOsalEventQueue* CorvelOsalEventQueue::current_ = nullptr;

} // namespace

TEST_F(CorvelOsalEventQueue, NullArgumentsQueueNothing) {
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_eventQueueInit(nullptr, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_eventQueueDeinit(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_eventQueueProcess(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_eventQueueAddTail(nullptr, record, entry("a")));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_eventQueueAddTail(&queue_, nullptr, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_eventQueueAddDelay(nullptr, record, entry("b"), 10));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_eventQueueAddDelay(&queue_, nullptr, nullptr, 10));
    // None of the refused adds may leave a trace: no running timer, no handler to run and no
    // notify.
    EXPECT_EQ(0, corvelOsal_timeTimerIsRunning(&queue_.timer));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(0, notifies());
}

TEST_F(CorvelOsalEventQueue, ReadyEventsRunInOrderAndLaterAddsWaitForTheNextPass) {
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
    EXPECT_EQ(0, notifies());

    // The lambda below captures nothing so that it can convert to a plain function pointer; what
    // it needs travels in this struct.
    struct Chain {
        CorvelOsalEventQueue* test;
        Entry* next;
    } chain{this, entry("added by handler")};
    auto addFromHandler = [](void* arg) {
        auto* c = static_cast<Chain*>(arg);
        record(c->test->entry("chain"));
        EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddTail(&c->test->queue_, record, c->next));
    };
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddTail(&queue_, record, entry("first")));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddTail(&queue_, addFromHandler, &chain));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddTail(&queue_, record, entry("third")));
    // Each add notifies once, before it returns, and runs nothing.
    EXPECT_EQ(3, notifies());
    EXPECT_TRUE(ran().empty());

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
    EXPECT_EQ((std::vector<std::string>{"first", "chain", "third"}), ran());
    // The fourth notify came from the add inside the handler. That event was left out of the
    // running pass, so the next one picks it up.
    EXPECT_EQ(4, notifies());
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
    EXPECT_EQ((std::vector<std::string>{"first", "chain", "third", "added by handler"}), ran());
}

TEST_F(CorvelOsalEventQueue, DelayedEventsBecomeReadyInDueOrder) {
    // The 60 ms event becomes the head and re-arms the timer; the 600 ms events keep their order.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("600 a"), 600));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("60"), 60));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("600 b"), 600));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("600 c"), 600));
    // A delayed add arms the timer but does not notify; that happens when the event falls due.
    EXPECT_EQ(0, notifies());
    EXPECT_EQ(1, corvelOsal_timeTimerIsRunning(&queue_.timer));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
    EXPECT_TRUE(ran().empty());

    runUntil(4);
    ASSERT_EQ((std::vector<std::string>{"60", "600 a", "600 b", "600 c"}), ran());
    // start_ was taken before the adds, so set-up time only lengthens these offsets. The bound is
    // 59 rather than 60 because an event may run up to a millisecond early.
    EXPECT_GE(ranAt_[0], 59ms);
    // Had the head insertion not re-armed the timer, the head would have waited for the first
    // expiry at 600 ms; the margin is wide so that a loaded machine's late wake-up still passes.
    EXPECT_LT(ranAt_[0], 590ms);
    // Re-arming truncates to whole milliseconds and a head less than one away counts as due.
    EXPECT_GE(ranAt_[1], 599ms);
    EXPECT_LT(ranAt_[3], 5s);
}

TEST_F(CorvelOsalEventQueue, DueEventWaitsForTheNextProcessCallAfterOneNotify) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("late"), 40));
    ASSERT_TRUE(waitForNotifies(1));
    // Leaves time for a second expiry to show itself: the count must stay at 1 although the event
    // has not been processed yet.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1, notifies());
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(0, corvelOsal_timeTimerIsRunning(&queue_.timer));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
    EXPECT_EQ((std::vector<std::string>{"late"}), ran());
}

TEST_F(CorvelOsalEventQueue, ZeroDelayIsReadyAtOnce) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("later"), 5000));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("now"), 0));
    // Only the zero delay notifies. The 5000 ms event is still pending when the test ends, and
    // TearDown frees it.
    EXPECT_EQ(1, notifies());
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueProcess(&queue_));
    EXPECT_EQ((std::vector<std::string>{"now"}), ran());
    // The pending event keeps its own expiry.
    EXPECT_EQ(1, corvelOsal_timeTimerIsRunning(&queue_.timer));
}

TEST_F(CorvelOsalEventQueue, RemainderUnderOneMillisecondIsNotStranded) {
    kiro::testing::LogCapture capture;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_eventQueueAddDelay(&queue_, record, entry("soon"), 1));
    // An expiry that finds the head less than a millisecond away cannot re-arm the timer for it:
    // take the queue's own expiry away and run the callback as the platform would.
    corvelOsal_timeTimerStop(&queue_.timer);
    corvelOsal_eventQueueTimerCallback(&queue_);
    runUntil(1, 5s);
    EXPECT_EQ((std::vector<std::string>{"soon"}), ran());
    // The event must be delivered without an attempt to start the timer that fails.
    EXPECT_EQ(0u, capture.countContaining("corvel_osal", "start timer failed")) << capture.dump();
}

TEST_F(CorvelOsalEventQueue, ProducersOnManyThreadsLoseNothing) {
    // Four producers add 50 events each, 200 in all. Even i goes straight to the tail; odd i is
    // delayed by 1 to 7 ms, for example i = 13 gives 1 + 6 = 7.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                Entry* e;
                {
                    // Guards entries_, which the producers share. The lock ends with this block
                    // because the add below calls notify, which takes the same mutex.
                    std::lock_guard<std::mutex> lock(mutex_);
                    entries_.push_back(std::make_unique<Entry>(
                            Entry{this, std::to_string(t) + ":" + std::to_string(i)}));
                    e = entries_.back().get();
                }
                if (i % 2 == 0) {
                    corvelOsal_eventQueueAddTail(&queue_, record, e);
                } else {
                    corvelOsal_eventQueueAddDelay(&queue_, record, e, 1 + i % 7);
                }
            }
        });
    }
    // Consumes while the producers are still adding. Should it stop early, the threads are still
    // joined below, as destroying a joinable std::thread would end the process.
    runUntil(kThreads * kPerThread);
    for (auto& p : producers) {
        p.join();
    }
    // Returns at once if all 200 have run; otherwise it gives the remaining events another 10 s.
    runUntil(kThreads * kPerThread);
    // Each event exactly once (none run twice in place of another), and each producer's
    // ready events in the order it added them.
    const std::vector<std::string> order = ran();
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            expected.push_back(std::to_string(t) + ":" + std::to_string(i));
        }
    }
    std::vector<std::string> sorted = order;
    // Both lists are sorted as text, so they match only if the same names occur equally often. A
    // lost or repeated event makes them differ.
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, sorted);
    // -1 lets event 0 pass the strict comparison.
    std::vector<int> lastTail(kThreads, -1);
    for (const std::string& name : order) {
        const int t = std::stoi(name.substr(0, name.find(':')));
        const int i = std::stoi(name.substr(name.find(':') + 1));
        // Odd events have differing delays, so they may overtake each other. Only the even ones
        // have a fixed order: running 4 before 2 would fail at 2 > 4.
        if (i % 2 != 0) continue;
        EXPECT_GT(i, lastTail[t]) << "producer " << t << " ran " << i << " after " << lastTail[t];
        lastTail[t] = i;
    }
}
