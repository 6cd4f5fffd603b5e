// POSIX timers that notify on a thread (SIGEV_THREAD), for the ThreadSanitizer build only.
//
// glibc runs such a timer's notifications on threads that it starts inside libc, past the
// pthread_create that ThreadSanitizer intercepts: the sanitizer has no state for them, and the
// first allocation in a notification crashes the process. Every binary of that build links this
// library ahead of libc, so the OSAL and accessory-kit timers get threads that the sanitizer
// sees, with what they rely on: one-shot and periodic expiry on the timer's clock,
// absolute or relative arming, disarming, reading the time left, and deletion. Other notification
// kinds go to glibc unchanged. As with glibc, deleting a timer does not wait for a notification
// that is running.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct ThreadTimer {
    clockid_t clock;
    void (*notify)(union sigval);
    union sigval value;
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    bool deleted = false;
    timespec next{};
    timespec interval{};
};

long long toNs(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }
timespec fromNs(long long ns) {
    if (ns < 0) ns = 0;
    return timespec{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}
long long nowNs(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return toNs(now);
}

void run(std::shared_ptr<ThreadTimer> timer) {
    std::unique_lock<std::mutex> guard(timer->lock);
    while (!timer->deleted) {
        if (!timer->armed) {
            timer->changed.wait(guard);
            continue;
        }
        const long long left = toNs(timer->next) - nowNs(timer->clock);
        if (left > 0) {
            timer->changed.wait_for(guard, std::chrono::nanoseconds(left));
            continue;
        }
        const long long interval = toNs(timer->interval);
        if (interval > 0) {
            // Expiries missed while a notification ran are not made up for, as with overruns.
            long long next = toNs(timer->next) + interval;
            const long long now = nowNs(timer->clock);
            if (next <= now) next = now + interval;
            timer->next = fromNs(next);
        } else {
            timer->armed = false;
        }
        // Each expiry on a thread of its own, as glibc does: a notification may wait for work
        // that the timer's next expiry does, or re-arm and then wait for that expiry.
        std::thread([notify = timer->notify, value = timer->value] { notify(value); }).detach();
    }
}

std::mutex& registryLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::map<timer_t, std::shared_ptr<ThreadTimer>>& registry() {
    static auto* timers = new std::map<timer_t, std::shared_ptr<ThreadTimer>>;
    return *timers;
}
std::shared_ptr<ThreadTimer> find(timer_t id) {
    std::lock_guard<std::mutex> guard(registryLock());
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int timer_create(clockid_t clock, struct sigevent* event, timer_t* id) {
    if (event == nullptr || event->sigev_notify != SIGEV_THREAD) {
        static auto next = real<int (*)(clockid_t, struct sigevent*, timer_t*)>("timer_create");
        return next(clock, event, id);
    }
    if (id == nullptr || event->sigev_notify_function == nullptr) {
        errno = EINVAL;
        return -1;
    }
    timespec probe;
    if (clock_gettime(clock, &probe) != 0) {
        errno = EINVAL;
        return -1;
    }
    auto timer = std::make_shared<ThreadTimer>();
    timer->clock = clock;
    timer->notify = event->sigev_notify_function;
    timer->value = event->sigev_value;
    // The address is the id: it cannot be a kernel timer id, which glibc keeps small.
    const timer_t made = reinterpret_cast<timer_t>(timer.get());
    {
        std::lock_guard<std::mutex> guard(registryLock());
        registry()[made] = timer;
    }
    std::thread(run, timer).detach();
    *id = made;
    return 0;
}

int timer_settime(timer_t id, int flags, const struct itimerspec* value, struct itimerspec* old) {
    std::shared_ptr<ThreadTimer> timer = find(id);
    if (timer == nullptr) {
        static auto next = real<int (*)(timer_t, int, const struct itimerspec*, struct itimerspec*)>(
            "timer_settime");
        return next(id, flags, value, old);
    }
    if (value == nullptr || value->it_value.tv_nsec < 0 || value->it_value.tv_nsec >= 1000000000L ||
        value->it_interval.tv_nsec < 0 || value->it_interval.tv_nsec >= 1000000000L) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> guard(timer->lock);
    const long long now = nowNs(timer->clock);
    if (old != nullptr) {
        old->it_value = timer->armed ? fromNs(std::max(1LL, toNs(timer->next) - now)) : timespec{};
        old->it_interval = timer->interval;
    }
    timer->interval = value->it_interval;
    if (toNs(value->it_value) == 0) {
        timer->armed = false;
    } else {
        timer->armed = true;
        timer->next = (flags & TIMER_ABSTIME) != 0 ? value->it_value
                                                   : fromNs(now + toNs(value->it_value));
    }
    timer->changed.notify_all();
    return 0;
}

int timer_gettime(timer_t id, struct itimerspec* value) {
    std::shared_ptr<ThreadTimer> timer = find(id);
    if (timer == nullptr) {
        static auto next = real<int (*)(timer_t, struct itimerspec*)>("timer_gettime");
        return next(id, value);
    }
    if (value == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> guard(timer->lock);
    const long long left = toNs(timer->next) - nowNs(timer->clock);
    value->it_value = timer->armed ? fromNs(std::max(1LL, left)) : timespec{};
    value->it_interval = timer->interval;
    return 0;
}

int timer_delete(timer_t id) {
    std::shared_ptr<ThreadTimer> timer;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        auto it = registry().find(id);
        if (it != registry().end()) {
            timer = it->second;
            registry().erase(it);
        }
    }
    if (timer == nullptr) {
        static auto next = real<int (*)(timer_t)>("timer_delete");
        return next(id);
    }
    std::lock_guard<std::mutex> guard(timer->lock);
    timer->deleted = true;
    timer->changed.notify_all();
    return 0;
}

} // extern "C"
