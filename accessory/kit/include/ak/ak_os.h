/*
 * Portable OS layer of the accessory kit: heap, lists, log, semaphores, threads, timers,
 * a small storage pair, and the process-wide framework mutex.
 *
 * All functions have C linkage and never throw. None of the list functions lock: callers
 * that share a list between threads guard it themselves (the kit uses the framework mutex).
 */
#ifndef AK_OS_H
#define AK_OS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h> /* timer_t, which <time.h> holds only for POSIX builds */
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library builds with hidden visibility; what this header declares is its interface. */
#pragma GCC visibility push(default)

#ifdef __cplusplus
#define AK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define AK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(__GNUC__)
#define AK_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define AK_PRINTF_LIKE(fmt, args)
#endif

/* True when pointers have the width of the 32-bit device, where every documented offset holds. */
#define AK_ILP32 (UINTPTR_MAX == 0xffffffffu)

/* ---- Heap ------------------------------------------------------------------------------ */

/* malloc(size); null for size 0. Release with OSHeap_Free or free. */
void* OSHeap_Malloc(size_t size);
/* free(p); null is accepted. Always returns null so callers can clear their pointer with it. */
void* OSHeap_Free(void* p);

/* ---- List ------------------------------------------------------------------------------ */

/*
 * A list of data pointers in insertion order. The handle is opaque. Adding costs one
 * allocation. OSList_RemoveAll and OSList_Deinit free element data with OSHeap_Free, so data
 * kept in a list cleared that way must come from OSHeap_Malloc or malloc.
 */
typedef struct OSList_handle* OSList_t;

/* A match function returns non-zero when data matches. A rule with a null function matches
 * nothing; a null rule pointer matches the first element. */
typedef struct OSList_rule {
    int (*match)(void* context, void* data);
    void* context;
} OSList_rule_t;

/* Called for each element with the address of its data slot and its 8-bit position. */
typedef void (*OSList_iterator_t)(void** slot, uint8_t index, void* context);

/* Null when an allocation fails (nothing stays allocated then). */
OSList_t OSList_Init(void);
/* Clears as OSList_RemoveAll does, then frees the list. Null is ignored. */
void OSList_Deinit(OSList_t list);
/* Removes first elements and frees their data until the list is empty or an element with null
 * data was removed; elements after a null one stay. */
void OSList_RemoveAll(OSList_t list);
/* Appends data. 1 on success, 0 for a null list or when allocation fails. */
int OSList_Add(OSList_t list, void* data);
/* Data of the first element, or null. */
void* OSList_Get(OSList_t list);
/* Data of the first element the rule matches, or null. */
void* OSList_GetWithRule(OSList_t list, const OSList_rule_t* rule);
/* Data at the position given by the low 8 bits of index (0 is the first), or null. */
void* OSList_GetWithIndex(OSList_t list, uint32_t index);
/* Unlinks the first element and returns its data (not freed); null when empty. */
void* OSList_Remove(OSList_t list);
/* Unlinks the first element the rule matches and returns its data (not freed), or null. */
void* OSList_RemoveWithRule(OSList_t list, const OSList_rule_t* rule);
/* Calls fn for every element in order; returns the element count in 8 bits (0 for null). */
uint8_t OSList_Iterate(OSList_t list, OSList_iterator_t fn, void* context);

/* ---- Log ------------------------------------------------------------------------------- */

/* Format into 256 bytes (longer text is cut) and log under the tag "KIRONative". */
void OSLog_Error(const char* format, ...) AK_PRINTF_LIKE(1, 2);
void OSLog_Info(const char* format, ...) AK_PRINTF_LIKE(1, 2);
void OSLog_Debug(const char* format, ...) AK_PRINTF_LIKE(1, 2);

/* ---- Semaphore ------------------------------------------------------------------------- */

/* A process-private counting semaphore. Every function accepts null and then does nothing. */
typedef struct OSSemaphore OSSemaphore_t;

/* The name is not used. Null when allocation or initialisation fails. */
OSSemaphore_t* OSSemaphore_Init(const char* name, uint32_t count);
void OSSemaphore_Deinit(OSSemaphore_t* semaphore);
void OSSemaphore_Post(OSSemaphore_t* semaphore);
/* Waits without a time-out. */
void OSSemaphore_Wait(OSSemaphore_t* semaphore);

/* ---- Thread ---------------------------------------------------------------------------- */

/* Starts a detached thread running start(argument). 1 on success, 0 on failure. */
int OSThread_Create(void* (*start)(void* argument), void* argument);

/* ---- Timers ---------------------------------------------------------------------------- */

/*
 * A timer record in caller memory. At each expiry a thread started by the timer service calls
 * callback(context); a callback that runs longer than the period overlaps with the next one.
 */
typedef struct OSTimer {
    timer_t id;
    void (*callback)(void* context);
    void* context;
} OSTimer_t;

/* Periodic on the monotonic clock, first expiry after periodMs. 1 on success, 0 otherwise. */
int OSTime_TimerInit(OSTimer_t* timer, uint32_t periodMs);
/* Fires once after delayMs. 1 on success, 0 otherwise. */
int OSTime_TimerInitOneShot(OSTimer_t* timer, uint32_t delayMs);
/* Disarms and deletes the timer of a record set up by one of the two above. Null is ignored. */
void OSTime_TimerDeinit(OSTimer_t* timer);
/* Kept for older users; they do nothing and return 0. */
int OSTime_TimerNew(OSTimer_t* timer, uint32_t periodMs);
int OSTime_TimerStart(OSTimer_t* timer);
int OSTime_TimerStop(OSTimer_t* timer);
int OSTime_TimerDelete(OSTimer_t* timer);

/* ---- Framework mutex and timer wrapper ------------------------------------------------- */

/* One process-wide lock that serialises the kit's calls and guards its peer registry. It is
 * not recursive: code running with it held must not call back into the kit's API. */
void KIROKit_Mutex_Acquire(void);
void KIROKit_Mutex_Release(void);
/* Stores callback and context in the timer and starts it periodically. 1 on success; 0 for a
 * null timer or when the timer cannot start ("Timer Init Failed" is logged then). */
int KIROKit_Timer_Init(OSTimer_t* timer, void* context, void (*callback)(void* context),
                       uint32_t periodMs);
/* Clears callback and context, then deletes the timer. */
void KIROKit_Timer_Deinit(OSTimer_t* timer);

/* ---- Storage --------------------------------------------------------------------------- */

/* One opaque block kept in "/data/misc/kiro/kiro.bin"; a save goes through
 * "/data/misc/kiro/kiro_bak.bin" and a rename, so readers see the old or the new block whole. */
void OSStorage_Init(void);
/* Removes the main file; the result of remove(). */
int OSStorage_Reset(void);
/* Size of the main file in 16 bits; 0 when it is missing. */
uint16_t OSStorage_GetSize(void);
/* Copies at most length bytes of the main file into buffer; the count stored, 0 when the file
 * is missing. */
uint16_t OSStorage_Load(uint8_t* buffer, uint16_t length);
/* Replaces the main file with length bytes of data. 1 once the new block is durable and in
 * place, 0 when any step failed (the old main file then stays as it was). */
int OSStorage_Save(const uint8_t* data, uint16_t length);

#if AK_ILP32
AK_STATIC_ASSERT(sizeof(OSTimer_t) == 12, "OSTimer_t is 12 bytes on the device");
AK_STATIC_ASSERT(sizeof(OSList_rule_t) == 8, "OSList_rule_t is two words");
#endif

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* AK_OS_H */
