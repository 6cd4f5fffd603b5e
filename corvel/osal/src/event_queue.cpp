// The event queue: producers on any thread, the timer's notification thread moving due events,
// and one consumer running handlers. The mutex guards only the two lists; handlers and notify
// always run without it.

#include "corvel_osal.h"
#include "osal_log.h"

#include <cstddef>
#include <cstring>

// The node is 32 bytes on the 32-bit device: four pointers, then the due time.
static_assert(sizeof(corvelOsal_timeSpec_t) == 16, "time value is two 64-bit fields");
static_assert(offsetof(corvelOsal_event_t, due) == 4 * sizeof(void*), "event node field order");
static_assert(sizeof(corvelOsal_event_t) == 4 * sizeof(void*) + 16, "event node size");

namespace {

constexpr uint32_t kLockTimeoutMs = 60000;

// A list head stands in for a node at both ends of its circular list. It is only ever compared
// against or reached through linksOf(), never read as a node.
corvelOsal_event_t* sentinel(corvelOsal_eventList_t* list) {
    return reinterpret_cast<corvelOsal_event_t*>(list);
}

struct Links {
    corvelOsal_event_t** prev;
    corvelOsal_event_t** next;
};

Links linksOf(corvelOsal_eventList_t* list, corvelOsal_event_t* node) {
    if (node == sentinel(list)) {
        return {&list->prev, &list->next};
    }
    return {&node->prev, &node->next};
}

void listInit(corvelOsal_eventList_t* list) {
    list->prev = sentinel(list);
    list->next = sentinel(list);
}

bool listEmpty(corvelOsal_eventList_t* list) {
    return list->next == sentinel(list);
}

void insertBefore(corvelOsal_eventList_t* list, corvelOsal_event_t* position,
                  corvelOsal_event_t* node) {
    Links at = linksOf(list, position);
    node->next = position;
    node->prev = *at.prev;
    *linksOf(list, node->prev).next = node;
    *at.prev = node;
}

void appendTail(corvelOsal_eventList_t* list, corvelOsal_event_t* node) {
    insertBefore(list, sentinel(list), node);
}

void unlink(corvelOsal_eventList_t* list, corvelOsal_event_t* node) {
    *linksOf(list, node->prev).next = node->next;
    *linksOf(list, node->next).prev = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
}

corvelOsal_event_t* newEvent(corvelOsal_eventHandler_t handler, void* arg) {
    auto* event = static_cast<corvelOsal_event_t*>(corvelOsal_heapMalloc(sizeof(corvelOsal_event_t)));
    if (event != nullptr) {
        memset(event, 0, sizeof(*event));
        event->handler = handler;
        event->arg = arg;
    }
    return event;
}

// Whole milliseconds until the first delayed event is due, 0 when it is due within the next
// millisecond. The caller holds the lock and has already moved every event due by now.
corvelOsal_status_t remainingMs(corvelOsal_eventQueue_t* queue, corvelOsal_timeSpec_t now,
                                uint32_t* ms) {
    corvelOsal_timeSpec_t remaining = queue->delayed.next->due;
    corvelOsal_status_t status = corvelOsal_timeSubtract(&remaining, now);
    if (status == CORVEL_OSAL_OK) {
        *ms = corvelOsal_timeTimeSpecToMs(remaining);
    }
    return status;
}

// Moves the delayed events due at now, in due order, to the ready list. The timer cannot be
// armed for less than a millisecond, so an event due within the next millisecond is treated as
// due at once rather than left without an expiry to move it. Returns true when any moved.
bool promoteDue(corvelOsal_eventQueue_t* queue, corvelOsal_timeSpec_t now) {
    bool moved = false;
    while (!listEmpty(&queue->delayed)) {
        corvelOsal_event_t* first = queue->delayed.next;
        if (!corvelOsal_timeIsSmaller(first->due, now) && !corvelOsal_timeIsEqual(first->due, now)) {
            uint32_t ms = 0;
            if (remainingMs(queue, now, &ms) != CORVEL_OSAL_OK || ms != 0) {
                break;
            }
        }
        unlink(&queue->delayed, first);
        appendTail(&queue->ready, first);
        moved = true;
    }
    return moved;
}

} // namespace

extern "C" {

corvelOsal_status_t corvelOsal_eventQueueInit(corvelOsal_eventQueue_t* queue,
                                              corvelOsal_eventQueueNotify_t notify) {
    if (queue == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    corvelOsal_status_t status =
        corvelOsal_timeTimerCreate(&queue->timer, CORVEL_OSAL_CLOCK_MONOTONIC, CORVEL_OSAL_TIMER_ONE_SHOT,
                                   corvelOsal_eventQueueTimerCallback, queue);
    if (status != CORVEL_OSAL_OK) {
        return status;
    }
    status = corvelOsal_mutexCreate(&queue->mutex);
    if (status != CORVEL_OSAL_OK) {
        corvelOsal_timeTimerDelete(&queue->timer);
        return status;
    }
    listInit(&queue->delayed);
    listInit(&queue->ready);
    queue->notify = notify;
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_eventQueueDeinit(corvelOsal_eventQueue_t* queue) {
    if (queue == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    corvelOsal_status_t status = corvelOsal_mutexTimedLock(&queue->mutex, kLockTimeoutMs);
    if (status != CORVEL_OSAL_OK) {
        return status;
    }
    return corvelOsal_mutexUnlock(&queue->mutex);
}

corvelOsal_status_t corvelOsal_eventQueueAddTail(corvelOsal_eventQueue_t* queue,
                                                 corvelOsal_eventHandler_t handler, void* arg) {
    if (queue == nullptr || handler == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    corvelOsal_status_t status = corvelOsal_mutexTimedLock(&queue->mutex, kLockTimeoutMs);
    if (status != CORVEL_OSAL_OK) {
        return status;
    }
    corvelOsal_event_t* event = newEvent(handler, arg);
    if (event != nullptr) {
        appendTail(&queue->ready, event);
    } else {
        status = CORVEL_OSAL_ERR_NO_MEMORY;
    }
    corvelOsal_mutexUnlock(&queue->mutex);
    if (queue->notify != nullptr) {
        queue->notify(queue);
    }
    return status;
}

corvelOsal_status_t corvelOsal_eventQueueAddDelay(corvelOsal_eventQueue_t* queue,
                                                  corvelOsal_eventHandler_t handler, void* arg,
                                                  uint32_t delay_ms) {
    if (queue == nullptr || handler == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    corvelOsal_status_t status = corvelOsal_mutexTimedLock(&queue->mutex, kLockTimeoutMs);
    if (status != CORVEL_OSAL_OK) {
        return status;
    }
    corvelOsal_event_t* event = newEvent(handler, arg);
    if (event == nullptr) {
        corvelOsal_mutexUnlock(&queue->mutex);
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    corvelOsal_timeSpec_t now = {0, 0};
    corvelOsal_timeClockTime(CORVEL_OSAL_CLOCK_MONOTONIC, &now);
    event->due = now;
    corvelOsal_timeAdd(&event->due, corvelOsal_timeMsToTimeSpec(delay_ms));

    corvelOsal_event_t* position = queue->delayed.next;
    while (position != sentinel(&queue->delayed) && !corvelOsal_timeIsSmaller(event->due, position->due)) {
        position = position->next;
    }
    insertBefore(&queue->delayed, position, event);

    bool ready = false;
    if (delay_ms == 0) {
        // Due now: no timer can be armed for it, so it (and everything due before it) goes
        // straight to the ready list, and the owner is woken as a timer expiry would.
        ready = promoteDue(queue, now);
    } else if (queue->delayed.next == event) {
        corvelOsal_timeTimerStop(&queue->timer);
        corvelOsal_timeTimerStart(&queue->timer, delay_ms);
    }
    corvelOsal_mutexUnlock(&queue->mutex);
    if (ready && queue->notify != nullptr) {
        queue->notify(queue);
    }
    return CORVEL_OSAL_OK;
}

void corvelOsal_eventQueueTimerCallback(void* user_data) {
    auto* queue = static_cast<corvelOsal_eventQueue_t*>(user_data);
    if (queue == nullptr || corvelOsal_mutexTimedLock(&queue->mutex, kLockTimeoutMs) != CORVEL_OSAL_OK) {
        return;
    }
    corvelOsal_timeSpec_t now = {0, 0};
    corvelOsal_timeClockTime(CORVEL_OSAL_CLOCK_MONOTONIC, &now);
    promoteDue(queue, now);
    if (!listEmpty(&queue->delayed)) {
        uint32_t ms = 0;
        corvelOsal_status_t status = remainingMs(queue, now, &ms);
        if (status != CORVEL_OSAL_OK) {
            CORVEL_OSAL_LOGE("corvelOsal_timeSubtract() failed. err = %d", status);
        } else {
            status = corvelOsal_timeTimerStart(&queue->timer, ms);
            if (status != CORVEL_OSAL_OK) {
                CORVEL_OSAL_LOGE("start timer failed. err = %d, time_ms = %u", status, ms);
            }
        }
    }
    corvelOsal_mutexUnlock(&queue->mutex);
    if (queue->notify != nullptr) {
        queue->notify(queue);
    }
}

corvelOsal_status_t corvelOsal_eventQueueProcess(corvelOsal_eventQueue_t* queue) {
    if (queue == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    corvelOsal_status_t status = corvelOsal_mutexTimedLock(&queue->mutex, kLockTimeoutMs);
    if (status != CORVEL_OSAL_OK) {
        return status;
    }
    corvelOsal_eventList_t running;
    listInit(&running);
    if (!listEmpty(&queue->ready)) {
        running.next = queue->ready.next;
        running.prev = queue->ready.prev;
        running.next->prev = sentinel(&running);
        running.prev->next = sentinel(&running);
        listInit(&queue->ready);
    }
    corvelOsal_mutexUnlock(&queue->mutex);

    while (!listEmpty(&running)) {
        corvelOsal_event_t* event = running.next;
        unlink(&running, event);
        event->handler(event->arg);
        corvelOsal_heapFree(event);
    }
    return CORVEL_OSAL_OK;
}

} // extern "C"
