// Heap, log, mutex, semaphore, thread, time and timer primitives of the layer. None of these
// functions logs: their callers decide what a failure means.

#include "corvel_osal.h"

#include <android/log.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Also the exclusive upper limit of a normalised nanosecond field, which the comparisons and the
// subtraction below rely on.
constexpr uint64_t kNanosPerSecond = 1000000000ull;

// Absolute wall-clock deadline for the platform's timed lock and timed wait, which only take
// CLOCK_REALTIME deadlines.
bool deadlineAfter(uint32_t timeout_ms, struct timespec* deadline) {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return false;
    }
    // Only the part below a second is added here, so the sum stays under two seconds and carries
    // at most one. With 1500 ms and a current fraction of 700000000 ns the sum is 1200000000: the
    // deadline is 1 + 1 seconds ahead with a fraction of 200000000.
    uint64_t nanos = static_cast<uint64_t>(now.tv_nsec) + (timeout_ms % 1000u) * 1000000ull;
    deadline->tv_sec = now.tv_sec + timeout_ms / 1000u + static_cast<time_t>(nanos / kNanosPerSecond);
    deadline->tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
    return true;
}

// An unknown clock value falls back to the monotonic clock, so callers get a usable clock and no
// error.
clockid_t platformClock(corvelOsal_clock_t clock) {
    switch (clock) {
    case CORVEL_OSAL_CLOCK_REALTIME:
        return CLOCK_REALTIME;
    case CORVEL_OSAL_CLOCK_BOOTTIME:
        return CLOCK_BOOTTIME;
    default:
        return CLOCK_MONOTONIC;
    }
}

// The argument is the caller's own thread struct, read on the new thread. It must therefore stay
// in place after corvelOsal_threadCreate returns, at least until the callback has started.
void* threadEntry(void* arg) {
    auto* thread = static_cast<corvelOsal_thread_t*>(arg);
    if (thread != nullptr && thread->callback != nullptr) {
        thread->callback(thread->user_data);
    }
    return nullptr;
}

// The timer struct is looked up at expiry and not copied at creation, so it must keep its address
// for as long as the timer exists.
void timerTrampoline(union sigval value) {
    auto* timer = static_cast<corvelOsal_timer_t*>(value.sival_ptr);
    if (timer != nullptr && timer->callback != nullptr) {
        timer->callback(timer->user_data);
    }
}

// Levels without a case of their own, debug included, are logged as debug.
int logPriority(corvelOsal_logLevel_t level) {
    switch (level) {
    case CORVEL_OSAL_LOG_INFO:
        return ANDROID_LOG_INFO;
    case CORVEL_OSAL_LOG_WARNING:
        return ANDROID_LOG_WARN;
    case CORVEL_OSAL_LOG_ERROR:
        return ANDROID_LOG_ERROR;
    default:
        return ANDROID_LOG_DEBUG;
    }
}

} // namespace

extern "C" {

void* corvelOsal_heapMalloc(size_t size) {
    // malloc(0) may return either null or a unique pointer; this makes the answer null everywhere.
    // A null result thus means failure only if the size was not 0.
    if (size == 0) {
        return nullptr;
    }
    return malloc(size);
}

void* corvelOsal_heapCalloc(size_t count, size_t size) {
    if (count == 0 || size == 0) {
        return nullptr;
    }
    // Both factors are passed on unmultiplied, which leaves the overflow check to the C library.
    return calloc(count, size);
}

void corvelOsal_heapFree(void* pointer) {
    // Null is accepted, as free ignores it, so an empty UUID list can be released like any other.
    free(pointer);
}

void corvelOsal_log(const char* tag, corvelOsal_logLevel_t level, const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    __android_log_vprint(logPriority(level), tag, format, args);
    va_end(args);
}

// Creates an error-checking mutex: a second lock by its owner is reported as a deadlock instead of
// hanging, and an unlock by another thread fails.
corvelOsal_status_t corvelOsal_mutexCreate(corvelOsal_mutex_t* mutex) {
    if (mutex == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return CORVEL_OSAL_ERR_GENERAL;
    }
    corvelOsal_status_t status = CORVEL_OSAL_OK;
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) != 0 ||
        pthread_mutex_init(&mutex->mutex, &attr) != 0) {
        status = CORVEL_OSAL_ERR_GENERAL;
    }
    // The attributes are needed only while the mutex is being initialised, so they are released on
    // success and failure alike.
    pthread_mutexattr_destroy(&attr);
    return status;
}

corvelOsal_status_t corvelOsal_mutexDelete(corvelOsal_mutex_t* mutex) {
    if (mutex == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    return pthread_mutex_destroy(&mutex->mutex) == 0 ? CORVEL_OSAL_OK : CORVEL_OSAL_ERR_GENERAL;
}

corvelOsal_status_t corvelOsal_mutexTimedLock(corvelOsal_mutex_t* mutex, uint32_t timeout_ms) {
    if (mutex == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Zero is refused; it means neither "try once" nor "wait forever".
    if (timeout_ms == 0) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    // The relative timeout becomes a wall-clock deadline, so setting the system time during the
    // wait shortens or lengthens it.
    struct timespec deadline;
    if (!deadlineAfter(timeout_ms, &deadline)) {
        return CORVEL_OSAL_ERR_GENERAL;
    }
    switch (pthread_mutex_timedlock(&mutex->mutex, &deadline)) {
    case 0:
        return CORVEL_OSAL_OK;
    case EAGAIN:
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    case EINVAL:
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    case EDEADLK:
        return CORVEL_OSAL_ERR_DEADLOCK;
    case ETIMEDOUT:
        return CORVEL_OSAL_ERR_TIMEOUT;
    default:
        return CORVEL_OSAL_ERR_GENERAL;
    }
}

corvelOsal_status_t corvelOsal_mutexUnlock(corvelOsal_mutex_t* mutex) {
    if (mutex == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    switch (pthread_mutex_unlock(&mutex->mutex)) {
    case 0:
        return CORVEL_OSAL_OK;
    case EAGAIN:
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    case EBUSY:
    case EDEADLK:
        return CORVEL_OSAL_ERR_BUSY;
    case EINVAL:
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    // Unlocking a mutex that another thread holds yields EPERM, which has no case of its own and
    // ends up here as a general error.
    default:
        return CORVEL_OSAL_ERR_GENERAL;
    }
}

corvelOsal_status_t corvelOsal_semaphoreCreate(corvelOsal_semaphore_t* semaphore,
                                               uint32_t initial_value) {
    if (semaphore == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // The 0 keeps the semaphore private to this process. An initial value above the system's limit
    // makes sem_init fail.
    return sem_init(&semaphore->semaphore, 0, initial_value) == 0 ? CORVEL_OSAL_OK
                                                                  : CORVEL_OSAL_ERR_GENERAL;
}

corvelOsal_status_t corvelOsal_semaphoreDelete(corvelOsal_semaphore_t* semaphore) {
    if (semaphore == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    return sem_destroy(&semaphore->semaphore) == 0 ? CORVEL_OSAL_OK : CORVEL_OSAL_ERR_GENERAL;
}

corvelOsal_status_t corvelOsal_semaphoreTimedWait(corvelOsal_semaphore_t* semaphore,
                                                  uint32_t timeout_ms) {
    if (semaphore == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (timeout_ms == 0) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    struct timespec deadline = {};
    deadlineAfter(timeout_ms, &deadline);
    if (sem_timedwait(&semaphore->semaphore, &deadline) == 0) {
        return CORVEL_OSAL_OK;
    }
    // sem_timedwait returns -1 and puts the reason in errno, unlike the pthread calls, which
    // return it directly. An interrupted wait is handed back and not resumed; calling again with
    // the same timeout starts a full new period.
    switch (errno) {
    case ETIMEDOUT:
        return CORVEL_OSAL_ERR_TIMEOUT;
    case EINTR:
        return CORVEL_OSAL_ERR_INTERRUPTED;
    default:
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
}

corvelOsal_status_t corvelOsal_semaphorePost(corvelOsal_semaphore_t* semaphore) {
    if (semaphore == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Fails, for example, when the counter is already at its maximum.
    return sem_post(&semaphore->semaphore) == 0 ? CORVEL_OSAL_OK : CORVEL_OSAL_ERR_GENERAL;
}

corvelOsal_status_t corvelOsal_threadCreate(corvelOsal_thread_t* thread,
                                            corvelOsal_threadCallback_t callback,
                                            void* user_data) {
    if (thread == nullptr || callback == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    memset(&thread->thread, 0, sizeof(thread->thread));
    // Callback and user data are stored before pthread_create because the new thread may read them
    // before that call has returned.
    thread->callback = callback;
    thread->user_data = user_data;
    switch (pthread_create(&thread->thread, nullptr, threadEntry, thread)) {
    case 0:
        return CORVEL_OSAL_OK;
    case EPERM:
        return CORVEL_OSAL_ERR_PERMISSION;
    case EAGAIN:
        return CORVEL_OSAL_ERR_NO_RESOURCES;
    case EINVAL:
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    default:
        return CORVEL_OSAL_ERR_GENERAL;
    }
}

corvelOsal_status_t corvelOsal_threadJoin(corvelOsal_thread_t* thread) {
    if (thread == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // The thread is created joinable, so this call also releases its resources. The null argument
    // discards the exit value, which threadEntry leaves null anyway.
    switch (pthread_join(thread->thread, nullptr)) {
    case 0:
        return CORVEL_OSAL_OK;
    case ESRCH:
    case EINVAL:
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    default:
        return CORVEL_OSAL_ERR_GENERAL;
    }
}

corvelOsal_status_t corvelOsal_timeClockTime(corvelOsal_clock_t clock, corvelOsal_timeSpec_t* out) {
    if (out == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    struct timespec now;
    if (clock_gettime(platformClock(clock), &now) != 0) {
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // Widened with sign extension, as the device's 32-bit fields are.
    out->seconds = static_cast<uint64_t>(static_cast<int64_t>(now.tv_sec));
    out->nanoseconds = static_cast<uint64_t>(static_cast<int64_t>(now.tv_nsec));
    return CORVEL_OSAL_OK;
}

// Nanoseconds count only when the seconds are equal, so both values must be normalised: 1 s plus
// 1500000000 ns would compare as less than 2 s.
int corvelOsal_timeIsGreater(corvelOsal_timeSpec_t a, corvelOsal_timeSpec_t b) {
    if (a.seconds != b.seconds) {
        return a.seconds > b.seconds ? 1 : 0;
    }
    return a.nanoseconds > b.nanoseconds ? 1 : 0;
}

int corvelOsal_timeIsSmaller(corvelOsal_timeSpec_t a, corvelOsal_timeSpec_t b) {
    if (a.seconds != b.seconds) {
        return a.seconds < b.seconds ? 1 : 0;
    }
    return a.nanoseconds < b.nanoseconds ? 1 : 0;
}

int corvelOsal_timeIsEqual(corvelOsal_timeSpec_t a, corvelOsal_timeSpec_t b) {
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds ? 1 : 0;
}

corvelOsal_status_t corvelOsal_timeAdd(corvelOsal_timeSpec_t* a, corvelOsal_timeSpec_t b) {
    if (a == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    a->seconds += b.seconds;
    a->nanoseconds += b.nanoseconds;
    // Division, not a single subtraction, also covers inputs with more than a second of
    // nanoseconds. Example: 1 s 700000000 ns plus 2 s 600000000 ns gives 3 s 1300000000 ns,
    // normalised to 4 s 300000000 ns.
    if (a->nanoseconds >= kNanosPerSecond) {
        a->seconds += a->nanoseconds / kNanosPerSecond;
        a->nanoseconds %= kNanosPerSecond;
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_timeSubtract(corvelOsal_timeSpec_t* a, corvelOsal_timeSpec_t b) {
    if (a == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // The fields are unsigned, so a negative difference would wrap to a huge time. It is refused
    // while *a is still unchanged.
    if (corvelOsal_timeIsGreater(b, *a)) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    // Borrows one second: 5 s 200000000 ns minus 3 s 700000000 ns becomes 4 s 1200000000 ns first,
    // then 1 s 500000000 ns. After the check above, a smaller nanosecond part implies larger
    // seconds, so there is a second to borrow.
    if (a->nanoseconds < b.nanoseconds) {
        a->seconds -= 1;
        a->nanoseconds += kNanosPerSecond;
    }
    a->seconds -= b.seconds;
    a->nanoseconds -= b.nanoseconds;
    return CORVEL_OSAL_OK;
}

uint32_t corvelOsal_timeTimeSpecToMs(corvelOsal_timeSpec_t t) {
    // Fractions of a millisecond are cut off, and the result wraps at 2^32 ms, about 49.7 days:
    // 4294968 s gives 704.
    return static_cast<uint32_t>(t.seconds * 1000u + t.nanoseconds / 1000000u);
}

corvelOsal_timeSpec_t corvelOsal_timeMsToTimeSpec(uint32_t ms) {
    corvelOsal_timeSpec_t t;
    t.seconds = ms / 1000u;
    // 2500 ms becomes 2 s and 500000000 ns, so the result is already normalised.
    t.nanoseconds = static_cast<uint64_t>(ms % 1000u) * 1000000u;
    return t;
}

uint64_t corvelOsal_timeTimeSpecToS(corvelOsal_timeSpec_t t) {
    // Counts full seconds held in the nanosecond field but does not round: 3 s 999999999 ns gives
    // 3.
    return t.seconds + t.nanoseconds / kNanosPerSecond;
}

corvelOsal_timeSpec_t corvelOsal_timeSToTimeSpec(uint32_t s) {
    corvelOsal_timeSpec_t t;
    t.seconds = s;
    t.nanoseconds = 0;
    return t;
}

// Creates the timer disarmed; nothing fires before corvelOsal_timeTimerStart.
corvelOsal_status_t corvelOsal_timeTimerCreate(corvelOsal_timer_t* timer, corvelOsal_clock_t clock,
                                               corvelOsal_timerType_t type,
                                               corvelOsal_timerCallback_t callback,
                                               void* user_data) {
    if (timer == nullptr || callback == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // The struct is wiped before the type is checked, so an invalid type also leaves it cleared.
    // Passing a timer that still exists would lose its id.
    memset(timer, 0, sizeof(*timer));
    if (type != CORVEL_OSAL_TIMER_ONE_SHOT && type != CORVEL_OSAL_TIMER_PERIODIC) {
        return CORVEL_OSAL_ERR_INVALID_TYPE;
    }
    timer->periodic = type == CORVEL_OSAL_TIMER_PERIODIC ? 1u : 0u;
    timer->callback = callback;
    timer->user_data = user_data;

    struct sigevent event;
    memset(&event, 0, sizeof(event));
    // Expiry runs the callback on a thread and not in a signal handler, so it may take locks and
    // make blocking calls. It can also overlap with the code that started the timer.
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_value.sival_ptr = timer;
    event.sigev_notify_function = timerTrampoline;
    event.sigev_notify_attributes = nullptr;
    timer_t id;
    if (timer_create(platformClock(clock), &event, &id) != 0) {
        return CORVEL_OSAL_ERR_GENERAL;
    }
    timer->timer_id = id;
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_timeTimerDelete(corvelOsal_timer_t* timer) {
    if (timer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (timer_delete(timer->timer_id) != 0) {
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // Cleared only once the system timer is gone; after a failure the id is still there.
    memset(timer, 0, sizeof(*timer));
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_timeTimerStart(corvelOsal_timer_t* timer, uint32_t duration_ms) {
    if (timer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (duration_ms == 0) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    struct itimerspec setting;
    memset(&setting, 0, sizeof(setting));
    // The time is relative to now. 2500 ms is split into 2 s and 500000000 ns because the
    // nanosecond field must stay below one second. Starting a running timer replaces its remaining
    // time.
    setting.it_value.tv_sec = duration_ms / 1000u;
    setting.it_value.tv_nsec = static_cast<long>((duration_ms % 1000u) * 1000000u);
    if (timer->periodic != 0) {
        // A periodic timer repeats at its first delay. For a one-shot timer the interval stays
        // zero and it disarms itself after expiring.
        setting.it_interval = setting.it_value;
    }
    return timer_settime(timer->timer_id, 0, &setting, nullptr) == 0 ? CORVEL_OSAL_OK
                                                                  : CORVEL_OSAL_ERR_GENERAL;
}

int corvelOsal_timeTimerIsRunning(corvelOsal_timer_t* timer) {
    if (timer == nullptr) {
        return 0;
    }
    struct itimerspec setting;
    if (timer_gettime(timer->timer_id, &setting) != 0) {
        return 0;
    }
    // Zero remaining time means disarmed. A one-shot timer therefore reads as stopped once it has
    // expired, while a periodic one reads as running until it is stopped.
    return setting.it_value.tv_sec != 0 || setting.it_value.tv_nsec != 0 ? 1 : 0;
}

corvelOsal_status_t corvelOsal_timeTimerStop(corvelOsal_timer_t* timer) {
    if (timer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    struct itimerspec setting;
    memset(&setting, 0, sizeof(setting));
    // An all-zero setting disarms the timer but keeps it, so it can be started again. A callback
    // that is already running is not waited for.
    return timer_settime(timer->timer_id, 0, &setting, nullptr) == 0 ? CORVEL_OSAL_OK
                                                                  : CORVEL_OSAL_ERR_GENERAL;
}

} // extern "C"
