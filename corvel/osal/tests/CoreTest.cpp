/*
 * Exercises the corvelOsal calls for heap, logging, mutexes, semaphores, threads, clocks, time
 * arithmetic and timers through their C interface, checking status codes together with what each
 * call leaves in its record. Callbacks run on threads other than the test's own, so thread and
 * timer cases pass a CallCounter as user data and learn through it that a callback has arrived.
 * Timing checks put a lower bound slightly under the requested duration and leave upper bounds
 * wide, so a slow machine does not fail them. Records live on the test's stack: each is created
 * first, used, then joined or deleted before the test ends.
 */
#include "corvel_osal.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <android/log.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Counts calls arriving on any thread and lets the test wait for a number of them.
class CallCounter {
public:
    // Has the plain function signature that thread and timer callbacks need; the user data must
    // point to a live CallCounter, since it is dereferenced without a check. The null-argument
    // cases may pass nullptr with it only because creation is refused there and it never runs.
    static void hit(void* self) { static_cast<CallCounter*>(self)->increment(); }

    // Notifies with the mutex still held, so a waiter that sees the new count can do so only after
    // notify_all has returned.
    void increment() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Returns true at once if the count was already reached, so a hit that lands before the wait
    // is not missed. The test is "at least", which lets a periodic timer overshoot, and false
    // means the timeout ran out first.
    bool waitFor(int count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Stores both fields as given, without carrying excess nanoseconds into seconds; the cases with
// unnormalised operands depend on that.
corvelOsal_timeSpec_t ts(uint64_t s, uint64_t ns) {
    return corvelOsal_timeSpec_t{s, ns};
}

} // namespace

TEST(CorvelOsalCore, HeapRefusesZeroSizesAndZeroesCalloc) {
    EXPECT_EQ(nullptr, corvelOsal_heapMalloc(0));
    EXPECT_EQ(nullptr, corvelOsal_heapCalloc(0, 8));
    EXPECT_EQ(nullptr, corvelOsal_heapCalloc(8, 0));
    // 16 elements of 4 bytes make 64 bytes, and the loop below reads every one of them.
    auto* bytes = static_cast<uint8_t*>(corvelOsal_heapCalloc(16, 4));
    ASSERT_NE(nullptr, bytes);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(0, bytes[i]);
    }
    corvelOsal_heapFree(bytes);
    corvelOsal_heapFree(nullptr);
}

TEST(CorvelOsalCore, LogMapsLevelsToPlatformPriorities) {
    kiro::testing::LogCapture capture;
    // Debug is the lowest priority expected here, so the threshold is lowered beneath it;
    // otherwise the platform could drop those lines before they are captured.
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    const struct {
        corvelOsal_logLevel_t level;
        int priority;
    } cases[] = {
        {CORVEL_OSAL_LOG_DEBUG, ANDROID_LOG_DEBUG}, {CORVEL_OSAL_LOG_INFO, ANDROID_LOG_INFO},
        {CORVEL_OSAL_LOG_WARNING, ANDROID_LOG_WARN}, {CORVEL_OSAL_LOG_ERROR, ANDROID_LOG_ERROR},
        {4, ANDROID_LOG_DEBUG},                      {0xFFFFFFFFu, ANDROID_LOG_DEBUG},
    };
    // Levels outside the four named ones fall back to debug: level 4 must appear as "level 4 says
    // hi" at debug priority. The text also proves that the variable arguments are passed through
    // to the formatter.
    for (const auto& c : cases) {
        corvelOsal_log("osal_test", c.level, "level %u says %s", c.level, "hi");
        std::string text = "level " + std::to_string(c.level) + " says hi";
        EXPECT_TRUE(capture.contains("osal_test", text, c.priority)) << capture.dump();
    }
}

TEST(CorvelOsalCore, NullRecordsGiveNullPointer) {
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_mutexCreate(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_mutexDelete(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_mutexTimedLock(nullptr, 10));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_mutexUnlock(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_semaphoreCreate(nullptr, 0));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_semaphoreDelete(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_semaphoreTimedWait(nullptr, 10));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_semaphorePost(nullptr));
    // Left uninitialised on purpose, as is the timer below: the calls that receive them must
    // refuse because of the missing callback.
    corvelOsal_thread_t thread;
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_threadCreate(nullptr, CallCounter::hit, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_threadCreate(&thread, nullptr, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_threadJoin(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_timeClockTime(CORVEL_OSAL_CLOCK_MONOTONIC, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_timeAdd(nullptr, ts(1, 0)));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_timeSubtract(nullptr, ts(1, 0)));
    corvelOsal_timer_t timer;
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER,
              corvelOsal_timeTimerCreate(nullptr, 0, CORVEL_OSAL_TIMER_ONE_SHOT, CallCounter::hit, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER,
              corvelOsal_timeTimerCreate(&timer, 0, CORVEL_OSAL_TIMER_ONE_SHOT, nullptr, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_timeTimerDelete(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_timeTimerStart(nullptr, 10));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_timeTimerStop(nullptr));
    // This query returns a flag, not a status, so a null timer reads as not running.
    EXPECT_EQ(0, corvelOsal_timeTimerIsRunning(nullptr));
}

TEST(CorvelOsalCore, MutexRejectsZeroTimeoutAndOwnerRelock) {
    corvelOsal_mutex_t mutex;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexCreate(&mutex));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_mutexTimedLock(&mutex, 0));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexTimedLock(&mutex, 60000));
    // The owner's second attempt must give its own code, not a timeout; the long timeout keeps the
    // two outcomes apart.
    EXPECT_EQ(CORVEL_OSAL_ERR_DEADLOCK, corvelOsal_mutexTimedLock(&mutex, 60000));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexUnlock(&mutex));
    // Unlocking a mutex nobody owns is reported (EPERM), not undefined.
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_mutexUnlock(&mutex));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexDelete(&mutex));
}

// A second thread holds the mutex while this one tries to unlock and then lock it. No ASSERT may
// stand between starting the holder and joining it: an early return would destroy a joinable
// std::thread, which terminates the process.
TEST(CorvelOsalCore, MutexHeldElsewhereTimesOutThenIsFree) {
    corvelOsal_mutex_t mutex;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexCreate(&mutex));
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::atomic<int> foreignUnlock{1};
    std::thread holder([&] {
        corvelOsal_mutexTimedLock(&mutex, 60000);
        locked = true;
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
        corvelOsal_mutexUnlock(&mutex);
    });
    // Waits until the holder has made its lock call; without this the main thread could take the
    // mutex first.
    while (!locked) {
        std::this_thread::sleep_for(1ms);
    }
    // An unlock from a thread that is not the owner must fail and leave the mutex held, which the
    // timeout just below confirms.
    foreignUnlock = corvelOsal_mutexUnlock(&mutex);
    auto start = Clock::now();
    EXPECT_EQ(CORVEL_OSAL_ERR_TIMEOUT, corvelOsal_mutexTimedLock(&mutex, 150));
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, 140ms);
    EXPECT_LT(waited, 5s);
    release = true;
    holder.join();
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, foreignUnlock.load());
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexTimedLock(&mutex, 1000));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_mutexUnlock(&mutex));
    corvelOsal_mutexDelete(&mutex);
}

TEST(CorvelOsalCore, SemaphoreTimesOutAndWakesOnPost) {
    corvelOsal_semaphore_t sem;
    // The initial count of 1 stands for one waiting post. The refused zero-timeout wait must not
    // consume it, so the next wait succeeds and the one after that finds the count at 0 and times
    // out.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_semaphoreCreate(&sem, 1));
    // A zero timeout is refused even when a post is waiting.
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_semaphoreTimedWait(&sem, 0));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_semaphoreTimedWait(&sem, 100));

    auto start = Clock::now();
    EXPECT_EQ(CORVEL_OSAL_ERR_TIMEOUT, corvelOsal_semaphoreTimedWait(&sem, 120));
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, 110ms);
    EXPECT_LT(waited, 5s);

    // Posts after a short delay so that the main thread is normally already blocked, which tests
    // waking up rather than finding a count ready.
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        corvelOsal_semaphorePost(&sem);
    });
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_semaphoreTimedWait(&sem, 10000));
    poster.join();
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_semaphoreDelete(&sem));
}

TEST(CorvelOsalCore, ThreadRunsCallbackWithUserData) {
    CallCounter counter;
    corvelOsal_thread_t thread;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_threadCreate(&thread, CallCounter::hit, &counter));
    EXPECT_EQ(CallCounter::hit, thread.callback);
    EXPECT_EQ(&counter, thread.user_data);
    // The join makes the count final, so it can be read without waiting.
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_threadJoin(&thread));
    EXPECT_EQ(1, counter.count());
}

// Each reading is bracketed by two direct readings of the expected platform clock and must lie
// between them, ends included. Selector 7 is not a known clock and must read as monotonic.
TEST(CorvelOsalCore, ClockSelectorsFallBackToMonotonic) {
    const struct {
        corvelOsal_clock_t selector;
        clockid_t platform;
    } cases[] = {
        {CORVEL_OSAL_CLOCK_MONOTONIC, CLOCK_MONOTONIC}, {CORVEL_OSAL_CLOCK_REALTIME, CLOCK_REALTIME},
        {CORVEL_OSAL_CLOCK_BOOTTIME, CLOCK_BOOTTIME},   {7, CLOCK_MONOTONIC},
    };
    for (const auto& c : cases) {
        struct timespec before, after;
        corvelOsal_timeSpec_t read;
        clock_gettime(c.platform, &before);
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeClockTime(c.selector, &read));
        clock_gettime(c.platform, &after);
        EXPECT_LT(read.nanoseconds, 1000000000u);
        corvelOsal_timeSpec_t lo = ts(before.tv_sec, before.tv_nsec);
        corvelOsal_timeSpec_t hi = ts(after.tv_sec, after.tv_nsec);
        EXPECT_FALSE(corvelOsal_timeIsSmaller(read, lo)) << "selector " << c.selector;
        EXPECT_FALSE(corvelOsal_timeIsGreater(read, hi)) << "selector " << c.selector;
    }
}

// Covers the carry and the borrow between the two fields. Adding 1.7 s and 0.6 s gives 1300000000
// ns, so one second is carried and the sum is 2.3 s.
TEST(CorvelOsalCore, TimeAddAndSubtractNormalise) {
    const struct {
        corvelOsal_timeSpec_t a, b, sum;
    } adds[] = {
        {ts(1, 700000000), ts(0, 600000000), ts(2, 300000000)},
        {ts(0, 0), ts(0, 0), ts(0, 0)},
        {ts(5, 999999999), ts(0, 1), ts(6, 0)},
        {ts(1, 0), ts(2, 999999999), ts(3, 999999999)},
        // An unnormalised operand still comes out normalised.
        {ts(0, 0), ts(0, 3500000000u), ts(3, 500000000)},
    };
    for (const auto& c : adds) {
        corvelOsal_timeSpec_t a = c.a;
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeAdd(&a, c.b));
        EXPECT_EQ(1, corvelOsal_timeIsEqual(a, c.sum)) << a.seconds << "." << a.nanoseconds;
    }

    // Taking 1 s 6 ns from 3 s 5 ns borrows a second and leaves 1 s 999999999 ns. A result below
    // zero is refused, and the first operand must then keep its old value, which is why those rows
    // expect ts(3, 5) back.
    const struct {
        corvelOsal_timeSpec_t a, b, difference;
        corvelOsal_status_t status;
    } subtractions[] = {
        {ts(2, 300000000), ts(0, 600000000), ts(1, 700000000), CORVEL_OSAL_OK},
        {ts(3, 5), ts(3, 5), ts(0, 0), CORVEL_OSAL_OK},
        {ts(3, 5), ts(1, 6), ts(1, 999999999), CORVEL_OSAL_OK},
        {ts(3, 5), ts(3, 6), ts(3, 5), CORVEL_OSAL_ERR_INVALID_PARAM},
        {ts(3, 5), ts(4, 0), ts(3, 5), CORVEL_OSAL_ERR_INVALID_PARAM},
    };
    for (const auto& c : subtractions) {
        corvelOsal_timeSpec_t a = c.a;
        EXPECT_EQ(c.status, corvelOsal_timeSubtract(&a, c.b));
        EXPECT_EQ(1, corvelOsal_timeIsEqual(a, c.difference)) << a.seconds << "." << a.nanoseconds;
    }
}

TEST(CorvelOsalCore, TimeComparisonsAndConversions) {
    const struct {
        corvelOsal_timeSpec_t a, b;
        int greater, smaller, equal;
    } comparisons[] = {
        {ts(2, 0), ts(1, 999999999), 1, 0, 0},
        {ts(1, 5), ts(1, 4), 1, 0, 0},
        {ts(1, 4), ts(1, 5), 0, 1, 0},
        {ts(7, 7), ts(7, 7), 0, 0, 1},
        // Fields compare unsigned: a sign-extended negative reads as very late.
        {ts(UINT64_MAX, 0), ts(1, 0), 1, 0, 0},
    };
    for (const auto& c : comparisons) {
        EXPECT_EQ(c.greater, corvelOsal_timeIsGreater(c.a, c.b));
        EXPECT_EQ(c.smaller, corvelOsal_timeIsSmaller(c.a, c.b));
        EXPECT_EQ(c.equal, corvelOsal_timeIsEqual(c.a, c.b));
    }

    // Conversion to milliseconds truncates: 999999 ns adds nothing, 1000000 ns adds one.
    EXPECT_EQ(1000u, corvelOsal_timeTimeSpecToMs(ts(1, 999999)));
    EXPECT_EQ(1001u, corvelOsal_timeTimeSpecToMs(ts(1, 1000000)));
    EXPECT_EQ(0u, corvelOsal_timeTimeSpecToMs(ts(0, 999999)));
    // 2^32 ms wraps to 0.
    EXPECT_EQ(0u, corvelOsal_timeTimeSpecToMs(ts(4294967ull, 296000000)));
    EXPECT_EQ(1, corvelOsal_timeIsEqual(ts(12, 345000000), corvelOsal_timeMsToTimeSpec(12345)));
    // UINT32_MAX is 4294967295 ms, which splits into 4294967 s and 295 ms.
    EXPECT_EQ(1, corvelOsal_timeIsEqual(ts(4294967, 295000000), corvelOsal_timeMsToTimeSpec(UINT32_MAX)));
    EXPECT_EQ(3u, corvelOsal_timeTimeSpecToS(ts(3, 999999999)));
    // Whole seconds held in the nanosecond field are counted too: 3 s plus 2000000000 ns is 5 s.
    EXPECT_EQ(5u, corvelOsal_timeTimeSpecToS(ts(3, 2000000000u)));
    EXPECT_EQ(1, corvelOsal_timeIsEqual(ts(UINT32_MAX, 0), corvelOsal_timeSToTimeSpec(UINT32_MAX)));
}

TEST(CorvelOsalCore, TimerRejectsBadTypeAndZeroDuration) {
    CallCounter counter;
    corvelOsal_timer_t timer;
    // Filled with a non-zero pattern so that the all-zero record found after the refused create
    // can only have been written by that call.
    memset(&timer, 0xA5, sizeof(timer));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_TYPE,
              corvelOsal_timeTimerCreate(&timer, CORVEL_OSAL_CLOCK_MONOTONIC, 2, CallCounter::hit, &counter));
    corvelOsal_timer_t cleared;
    memset(&cleared, 0, sizeof(cleared));
    EXPECT_EQ(0, memcmp(&cleared, &timer, sizeof(timer)));

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerCreate(&timer, CORVEL_OSAL_CLOCK_MONOTONIC,
                                                         CORVEL_OSAL_TIMER_ONE_SHOT, CallCounter::hit, &counter));
    EXPECT_EQ(0, corvelOsal_timeTimerIsRunning(&timer));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_timeTimerStart(&timer, 0));
    EXPECT_EQ(0, corvelOsal_timeTimerIsRunning(&timer));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerDelete(&timer));
    // Deleting clears the whole record as well, the same state a refused create leaves.
    EXPECT_EQ(0, memcmp(&cleared, &timer, sizeof(timer)));
    EXPECT_EQ(0, counter.count());
}

TEST(CorvelOsalCore, OneShotTimerFiresOnceAfterItsDuration) {
    CallCounter counter;
    corvelOsal_timer_t timer;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerCreate(&timer, CORVEL_OSAL_CLOCK_MONOTONIC,
                                                         CORVEL_OSAL_TIMER_ONE_SHOT, CallCounter::hit, &counter));
    auto start = Clock::now();
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerStart(&timer, 150));
    // The 150 ms duration leaves time to see the timer armed before it fires.
    EXPECT_EQ(1, corvelOsal_timeTimerIsRunning(&timer));
    ASSERT_TRUE(counter.waitFor(1, 10s));
    EXPECT_GE(Clock::now() - start, 140ms);
    EXPECT_EQ(0, corvelOsal_timeTimerIsRunning(&timer));
    // Twice the timer's duration, long enough for a wrongly repeating timer to show up as a second
    // hit.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(1, counter.count());
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerDelete(&timer));
}

TEST(CorvelOsalCore, PeriodicTimerRepeatsUntilStoppedAndRestarts) {
    CallCounter counter;
    corvelOsal_timer_t timer;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerCreate(&timer, CORVEL_OSAL_CLOCK_REALTIME,
                                                         CORVEL_OSAL_TIMER_PERIODIC, CallCounter::hit, &counter));
    EXPECT_EQ(1u, timer.periodic);
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerStart(&timer, 20));
    ASSERT_TRUE(counter.waitFor(3, 10s));
    EXPECT_EQ(1, corvelOsal_timeTimerIsRunning(&timer));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerStop(&timer));
    EXPECT_EQ(0, corvelOsal_timeTimerIsRunning(&timer));
    // A notification already under way may still land; after that the count stays put.
    std::this_thread::sleep_for(200ms);
    // Sampled only after the settling pause, because the count at the moment of the stop may still
    // grow.
    int stopped = counter.count();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(stopped, counter.count());

    // Starting an armed timer re-arms it rather than failing.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerStart(&timer, 5000));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerStart(&timer, 20));
    // Two more hits take about 40 ms at the new period, but about 10 s at the 5000 ms one, which
    // is the entire wait. Counting from the settled value keeps earlier hits out of it.
    EXPECT_TRUE(counter.waitFor(stopped + 2, 10s));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerStop(&timer));
    // Gives a notification already under way time to land while the timer and the counter still
    // exist.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_timeTimerDelete(&timer));
}
