/*
 * Starts detached threads, which cannot be joined and release their resources on exit; returns 1
 * when the thread was created, otherwise 0.
 */
#include <ak/ak_os.h>

#include <pthread.h>

extern "C" int OSThread_Create(void* (*start)(void*), void* argument) {
    if (start == nullptr) return 0;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return 0;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, start, argument);
    pthread_attr_destroy(&attr);
    return rc == 0 ? 1 : 0;
}
