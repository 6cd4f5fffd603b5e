#include "OSSemaphoreInternal.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace {

std::atomic<OSSemaphore_t*> gFrameworkMutex{nullptr};
pthread_mutex_t gCreateLock = PTHREAD_MUTEX_INITIALIZER;
// The mutex is mostly held across one call to the service, and the thread that finds it taken is
// mostly a binder thread with an event for the holder's request, which the holder can finish only
// once it runs. Giving the CPU away a few times lets the holder run and release, and the waiter
// then takes the mutex without a sleep and a wake-up; a longer hold still finds it asleep.
constexpr int kYieldsBeforeSleep = 16;

// Created on first use. Two threads arriving together must not each create their own lock,
// so the creation itself is serialised; a failed creation is retried by the next caller.
OSSemaphore_t* frameworkMutex() {
    OSSemaphore_t* sem = gFrameworkMutex.load(std::memory_order_acquire);
    if (sem != nullptr) return sem;
    pthread_mutex_lock(&gCreateLock);
    sem = gFrameworkMutex.load(std::memory_order_acquire);
    if (sem == nullptr) {
        sem = OSSemaphore_Init("KIRO_KIT_SEM", 1);
        if (sem != nullptr)
            gFrameworkMutex.store(sem, std::memory_order_release);
        else
            OSLog_Error("Framework Mutex Failed To Init - Assert?");
    }
    pthread_mutex_unlock(&gCreateLock);
    return sem;
}

} // namespace

extern "C" void KIROKit_Mutex_Acquire(void) {
    OSSemaphore_t* sem = frameworkMutex();
    if (sem == nullptr) return;
    for (int i = 0; i < kYieldsBeforeSleep; ++i) {
        if (akvela::semaphoreTryWait(sem)) return;
        sched_yield();
    }
    OSSemaphore_Wait(sem);
}

extern "C" void KIROKit_Mutex_Release(void) {
    OSSemaphore_Post(gFrameworkMutex.load(std::memory_order_acquire));
}

extern "C" int KIROKit_Timer_Init(OSTimer_t* timer, void* context, void (*callback)(void*),
                                  uint32_t periodMs) {
    if (timer == nullptr) return 0;
    __atomic_store_n(&timer->context, context, __ATOMIC_RELEASE);
    __atomic_store_n(&timer->callback, callback, __ATOMIC_RELEASE);
    if (!OSTime_TimerInit(timer, periodMs)) {
        OSLog_Error("Timer Init Failed");
        return 0;
    }
    return 1;
}

extern "C" void KIROKit_Timer_Deinit(OSTimer_t* timer) {
    if (timer == nullptr) return;
    __atomic_store_n(&timer->callback, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&timer->context, nullptr, __ATOMIC_RELEASE);
    OSTime_TimerDeinit(timer);
}
