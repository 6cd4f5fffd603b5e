/*
 * Wraps an unnamed POSIX semaphore, shared between the threads of one process, in a heap-allocated
 * handle.
 */
#include "OSSemaphoreInternal.h"

#include <semaphore.h>

#include <cerrno>
#include <cstdlib>

// The opaque handle is the sem_t itself.
struct OSSemaphore {
    sem_t sem;
};

extern "C" OSSemaphore_t* OSSemaphore_Init(const char* /*name*/, uint32_t count) {
    auto* s = static_cast<OSSemaphore*>(std::malloc(sizeof(OSSemaphore)));
    if (s == nullptr) return nullptr;
    if (sem_init(&s->sem, 0, count) != 0) {
        std::free(s);
        return nullptr;
    }
    return s;
}

extern "C" void OSSemaphore_Deinit(OSSemaphore_t* s) {
    if (s == nullptr) return;
    sem_destroy(&s->sem);
    std::free(s);
}

extern "C" void OSSemaphore_Post(OSSemaphore_t* s) {
    if (s != nullptr) sem_post(&s->sem);
}

extern "C" void OSSemaphore_Wait(OSSemaphore_t* s) {
    if (s == nullptr) return;
    // A signal can end sem_wait without a count being taken; returning then would let the caller
    // go on without holding the semaphore.
    while (sem_wait(&s->sem) != 0 && errno == EINTR) {
    }
}

bool akvela::semaphoreTryWait(OSSemaphore_t* s) {
    if (s == nullptr) return false;
    while (sem_trywait(&s->sem) != 0) {
        // With the count at zero errno is EAGAIN, which ends the attempt; only an interruption is
        // retried.
        if (errno != EINTR) return false;
    }
    return true;
}
