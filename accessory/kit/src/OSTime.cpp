/*
 * Runs a callback from POSIX timers, periodically or once. The timer's callback and context must
 * be stored before it is started, as KIROKit_Timer_Init does, because an expiry reads them from
 * the timer on a separate thread.
 */
#include <ak/ak_os.h>

#include <signal.h>

namespace {

// The callback and context may be cleared while an expiry thread is starting, so both are
// read and written atomically; a callback seen as null is simply skipped.
void onExpiry(union sigval value) {
    auto* timer = static_cast<OSTimer_t*>(value.sival_ptr);
    auto callback = __atomic_load_n(&timer->callback, __ATOMIC_ACQUIRE);
    void* context = __atomic_load_n(&timer->context, __ATOMIC_ACQUIRE);
    if (callback != nullptr) callback(context);
}

timespec fromMs(uint32_t ms) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    // The remainder keeps tv_nsec below one second, as timer_settime requires: 1500 ms becomes 1 s
    // and 500000000 ns.
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return ts;
}

int startTimer(OSTimer_t* timer, uint32_t ms, bool periodic) {
    if (timer == nullptr) return 0;
    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = onExpiry;
    // The expiry gets this very address, so the timer object must outlive any expiry still
    // running.
    event.sigev_value.sival_ptr = timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer->id) != 0) return 0;
    struct itimerspec arming = {};
    arming.it_value = fromMs(ms);
    // A one-shot timer leaves it_interval at zero, so it expires once and is not rearmed.
    if (periodic) arming.it_interval = arming.it_value;
    timer_settime(timer->id, 0, &arming, nullptr);
    return 1;
}

} // namespace

extern "C" int OSTime_TimerInit(OSTimer_t* timer, uint32_t periodMs) {
    return startTimer(timer, periodMs, true);
}

extern "C" int OSTime_TimerInitOneShot(OSTimer_t* timer, uint32_t delayMs) {
    return startTimer(timer, delayMs, false);
}

extern "C" void OSTime_TimerDeinit(OSTimer_t* timer) {
    if (timer == nullptr) return;
    timer_delete(timer->id);
}

extern "C" int OSTime_TimerNew(OSTimer_t*, uint32_t) { return 0; }
extern "C" int OSTime_TimerStart(OSTimer_t*) { return 0; }
extern "C" int OSTime_TimerStop(OSTimer_t*) { return 0; }
extern "C" int OSTime_TimerDelete(OSTimer_t*) { return 0; }
