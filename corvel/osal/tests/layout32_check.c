/* Built for the 32-bit ARM device only: the records callers embed or hand across keep its exact
 * sizes and offsets. The platform mutex inside corvelOsal_mutex_t is the C library's own (4 bytes
 * on the device's, larger on glibc), so the queue's size after it is not pinned here. */
#include <stddef.h>

#include "corvel_osal.h"

#ifdef __cplusplus
#define LAYOUT_ASSERT static_assert
#else
#define LAYOUT_ASSERT _Static_assert
#endif

LAYOUT_ASSERT(sizeof(void*) == 4, "this check is compiled for the 32-bit device");
LAYOUT_ASSERT(sizeof(corvelOsal_timeSpec_t) == 16, "time value");
LAYOUT_ASSERT(offsetof(corvelOsal_timeSpec_t, nanoseconds) == 8, "time value nanoseconds");
LAYOUT_ASSERT(sizeof(corvelOsal_thread_t) == 12, "thread record");
LAYOUT_ASSERT(offsetof(corvelOsal_thread_t, user_data) == 8, "thread user data");
LAYOUT_ASSERT(sizeof(corvelOsal_timer_t) == 16, "timer record");
LAYOUT_ASSERT(offsetof(corvelOsal_timer_t, timer_id) == 12, "timer id");
LAYOUT_ASSERT(sizeof(corvelOsal_serializer_t) == 12, "serializer record");
LAYOUT_ASSERT(offsetof(corvelOsal_serializer_t, data) == 8, "serializer buffer");
LAYOUT_ASSERT(sizeof(corvelOsal_event_t) == 32, "event node");
LAYOUT_ASSERT(offsetof(corvelOsal_event_t, due) == 16, "event due time");
LAYOUT_ASSERT(sizeof(corvelOsal_eventList_t) == 8, "list head");
LAYOUT_ASSERT(offsetof(corvelOsal_eventQueue_t, delayed) == 16, "queue delayed list");
LAYOUT_ASSERT(offsetof(corvelOsal_eventQueue_t, ready) == 24, "queue ready list");
LAYOUT_ASSERT(offsetof(corvelOsal_eventQueue_t, notify) == 32, "queue notify");
LAYOUT_ASSERT(offsetof(corvelOsal_eventQueue_t, mutex) == 36, "queue mutex");
LAYOUT_ASSERT(sizeof(corvelOsal_kiroPeer_t) == 8, "kiro peer");
LAYOUT_ASSERT(sizeof(corvelOsal_btleScanResult_t) == 44, "scan result");
