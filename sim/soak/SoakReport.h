// What every soak client tells the soak script, one line per fact on stdout, each stamped with
// the wall clock in milliseconds (the script stamps its kills with the same clock):
//   ready T                 the first operation of this process worked
//   fail T WHAT DETAIL      an operation failed (the script decides whether its peer was alive)
//   lost T WHAT             a death notice said the peer went (a failure starts a loss quietly)
//   recovered T MS          the first operation after a loss worked, MS after the loss
//   fault T TEXT            something that is wrong whatever the peer did (a doubled message)
//   stats T ops=N fails=N recoveries=N lost_since=T
// A stats line comes every second and at exit, so a client killed with SIGKILL has reported all
// but its last second. SIGTERM asks the client to stop after its current operation.
#pragma once

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace soak {

inline int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

inline std::atomic<bool>& stopFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

inline bool stopping() { return stopFlag().load(); }

class Report {
public:
    Report() {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        struct sigaction action{};
        action.sa_handler = [](int) { stopFlag().store(true); };
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        mTicker = std::thread([this] {
            while (!stopping()) {
                for (int i = 0; i < 10 && !stopping(); ++i) {
                    struct timespec step{0, 100 * 1000 * 1000};
                    nanosleep(&step, nullptr);
                }
                stats();
            }
        });
    }

    ~Report() {
        stopFlag().store(true);
        if (mTicker.joinable()) mTicker.join();
    }

    // One operation that worked: ends a loss, or marks the first success of the process.
    void ok() {
        std::lock_guard<std::mutex> guard(mLock);
        ++mOps;
        if (!mReady) {
            mReady = true;
            line("ready %lld", now());
        }
        if (mLostSince != 0) {
            int64_t t = nowMs();
            ++mRecoveries;
            line("recovered %lld %lld", static_cast<long long>(t),
                 static_cast<long long>(t - mLostSince));
            mLostSince = 0;
        }
    }

    // One operation that failed; the first failure after a success also starts a loss.
    void fail(const char* what, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char detail[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(detail, sizeof detail, format, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(mLock);
        ++mFails;
        line("fail %lld %s %s", now(), what, detail);
        if (mLostSince == 0) mLostSince = nowMs();
    }

    // The peer went, as a death notice said; nothing failed yet.
    void lost(const char* what) {
        std::lock_guard<std::mutex> guard(mLock);
        if (mLostSince == 0) mLostSince = nowMs();
        line("lost %lld %s", static_cast<long long>(mLostSince), what);
    }

    void fault(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(mLock);
        line("fault %lld %s", now(), text);
    }

    void stats() {
        std::lock_guard<std::mutex> guard(mLock);
        line("stats %lld ops=%llu fails=%llu recoveries=%llu lost_since=%lld", now(),
             static_cast<unsigned long long>(mOps), static_cast<unsigned long long>(mFails),
             static_cast<unsigned long long>(mRecoveries), static_cast<long long>(mLostSince));
    }

private:
    static long long now() { return static_cast<long long>(nowMs()); }

    static void line(const char* format, ...) __attribute__((format(printf, 1, 2))) {
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
        std::putchar('\n');
        std::fflush(stdout);
    }

    std::mutex mLock;
    uint64_t mOps = 0;
    uint64_t mFails = 0;
    uint64_t mRecoveries = 0;
    int64_t mLostSince = 0;
    bool mReady = false;
    std::thread mTicker;
};

// Sleeps `ms`, waking early when the process is asked to stop.
inline void pause(int ms) {
    for (int left = ms; left > 0 && !stopping(); left -= 10) {
        struct timespec step{0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

}  // namespace soak
