/*
 * The Corvel OS abstraction layer: the only platform interface the pairing core and its daemon
 * are written against. Every function has C linkage and never throws.
 *
 * Conventions for the whole header:
 * - Records (mutex, semaphore, thread, timer, serializer, event queue) live in memory the caller
 *   provides; the layer initialises and uses them and allocates nothing for the caller except
 *   where a function says so.
 * - Buffers handed to the caller come from corvelOsal_heapMalloc and are released with
 *   corvelOsal_heapFree.
 * - Functions that can fail return a corvelOsal_status_t: 0 on success, one of the negative
 *   CORVEL_OSAL_ERR_* codes otherwise.
 * - cJSON (<cjson/cJSON.h>) is carried by the library as well: a program linking only
 *   lib_corvel_osal can call the cJSON functions.
 */
#ifndef CORVEL_OSAL_H
#define CORVEL_OSAL_H

#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library builds with hidden visibility; what this header declares is its interface. */
#pragma GCC visibility push(default)

/* ============================================================================================
 * Core: status codes, heap, log, mutex, semaphore, thread, time and timers
 * ============================================================================================ */

typedef int32_t corvelOsal_status_t;

#define CORVEL_OSAL_OK                       0
#define CORVEL_OSAL_ERR_GENERAL             -1  /* platform call failed, no finer mapping */
#define CORVEL_OSAL_ERR_TIMEOUT             -2  /* timed lock or timed wait expired */
#define CORVEL_OSAL_ERR_NO_RESOURCES        -3  /* thread creation lacked resources */
#define CORVEL_OSAL_ERR_NO_MEMORY           -4
#define CORVEL_OSAL_ERR_NOT_SUPPORTED       -6
#define CORVEL_OSAL_ERR_PERMISSION          -7  /* thread creation refused */
#define CORVEL_OSAL_ERR_NOT_FOUND           -8  /* client object or id not in its table */
#define CORVEL_OSAL_ERR_NULL_POINTER        -9
#define CORVEL_OSAL_ERR_NO_DATA            -10  /* a pull would pass the written data */
#define CORVEL_OSAL_ERR_INVALID_PARAM      -11
#define CORVEL_OSAL_ERR_TRY_AGAIN          -14
#define CORVEL_OSAL_ERR_BUSY               -15  /* mutex unlock refused */
#define CORVEL_OSAL_ERR_DEADLOCK           -16  /* the owner tried to lock again */
#define CORVEL_OSAL_ERR_BUFFER_TOO_SMALL   -18
#define CORVEL_OSAL_ERR_INTERRUPTED        -20  /* semaphore wait interrupted by a signal */
#define CORVEL_OSAL_ERR_NOT_INITIALIZED    -25
#define CORVEL_OSAL_ERR_ALREADY_INITIALIZED -26
#define CORVEL_OSAL_ERR_INVALID_TYPE       -34  /* timer type other than one-shot or periodic */
#define CORVEL_OSAL_ERR_BAD_FORMAT         -36  /* text is not hexadecimal */

/* Heap. Allocations of zero bytes return NULL without calling the allocator. */
void* corvelOsal_heapMalloc(size_t size);
/* Zeroed; NULL when either argument is 0 or count * size overflows. */
void* corvelOsal_heapCalloc(size_t count, size_t size);
/* NULL is ignored. */
void corvelOsal_heapFree(void* pointer);

/* Log levels; any value above ERROR logs as DEBUG. */
typedef uint32_t corvelOsal_logLevel_t;
#define CORVEL_OSAL_LOG_DEBUG   0u
#define CORVEL_OSAL_LOG_INFO    1u
#define CORVEL_OSAL_LOG_WARNING 2u
#define CORVEL_OSAL_LOG_ERROR   3u

/* Formats printf-style and writes one line to the platform log under tag; a NULL format writes
 * nothing. */
void corvelOsal_log(const char* tag, corvelOsal_logLevel_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/* Error-checking mutex: the owner relocking gets -16 and a non-owner unlocking gets an error
 * instead of undefined behaviour. There is no untimed lock. */
typedef struct {
    pthread_mutex_t mutex;
} corvelOsal_mutex_t;

/* -9 for NULL, -1 when the platform refuses. */
corvelOsal_status_t corvelOsal_mutexCreate(corvelOsal_mutex_t* mutex);
corvelOsal_status_t corvelOsal_mutexDelete(corvelOsal_mutex_t* mutex);
/* Waits at most timeout_ms (0 gives -11): -2 after the time-out, -16 when the caller already
 * owns it, -14/-11/-1 for the other platform errors. */
corvelOsal_status_t corvelOsal_mutexTimedLock(corvelOsal_mutex_t* mutex, uint32_t timeout_ms);
/* -1 when the caller does not own it (EPERM), -15 busy, -14/-11 for those platform errors. */
corvelOsal_status_t corvelOsal_mutexUnlock(corvelOsal_mutex_t* mutex);

/* Unnamed counting semaphore, private to the process. */
typedef struct {
    sem_t semaphore;
} corvelOsal_semaphore_t;

corvelOsal_status_t corvelOsal_semaphoreCreate(corvelOsal_semaphore_t* semaphore,
                                               uint32_t initial_value);
corvelOsal_status_t corvelOsal_semaphoreDelete(corvelOsal_semaphore_t* semaphore);
/* Waits at most timeout_ms (0 gives -11): -2 after the time-out, -20 when a signal interrupted
 * the wait, -11 for any other failure. */
corvelOsal_status_t corvelOsal_semaphoreTimedWait(corvelOsal_semaphore_t* semaphore,
                                                  uint32_t timeout_ms);
corvelOsal_status_t corvelOsal_semaphorePost(corvelOsal_semaphore_t* semaphore);

typedef void (*corvelOsal_threadCallback_t)(void* user_data);

typedef struct {
    pthread_t thread;
    corvelOsal_threadCallback_t callback;
    void* user_data;
} corvelOsal_thread_t;

/* Starts a thread that runs callback(user_data). The record must stay valid until the thread
 * has been joined. -9 for a NULL record or callback; -7, -3, -11, -1 for the platform errors. */
corvelOsal_status_t corvelOsal_threadCreate(corvelOsal_thread_t* thread,
                                            corvelOsal_threadCallback_t callback, void* user_data);
/* -11 for an unknown or unjoinable thread, -1 for any other failure (joining oneself). */
corvelOsal_status_t corvelOsal_threadJoin(corvelOsal_thread_t* thread);

/* Time value; the arithmetic keeps nanoseconds in 0..999 999 999. Both fields compare as
 * unsigned numbers. */
typedef struct {
    uint64_t seconds;
    uint64_t nanoseconds;
} corvelOsal_timeSpec_t;

typedef uint32_t corvelOsal_clock_t;
#define CORVEL_OSAL_CLOCK_MONOTONIC 0u /* also selected by any value above 2 */
#define CORVEL_OSAL_CLOCK_REALTIME  1u
#define CORVEL_OSAL_CLOCK_BOOTTIME  2u

corvelOsal_status_t corvelOsal_timeClockTime(corvelOsal_clock_t clock, corvelOsal_timeSpec_t* out);
int corvelOsal_timeIsGreater(corvelOsal_timeSpec_t a, corvelOsal_timeSpec_t b);
int corvelOsal_timeIsSmaller(corvelOsal_timeSpec_t a, corvelOsal_timeSpec_t b);
int corvelOsal_timeIsEqual(corvelOsal_timeSpec_t a, corvelOsal_timeSpec_t b);
/* *a += b, normalised. -9 for NULL. */
corvelOsal_status_t corvelOsal_timeAdd(corvelOsal_timeSpec_t* a, corvelOsal_timeSpec_t b);
/* *a -= b. -11 and *a unchanged when b is later than *a. */
corvelOsal_status_t corvelOsal_timeSubtract(corvelOsal_timeSpec_t* a, corvelOsal_timeSpec_t b);
/* Milliseconds, truncated, wrapping past 32 bits. */
uint32_t corvelOsal_timeTimeSpecToMs(corvelOsal_timeSpec_t t);
corvelOsal_timeSpec_t corvelOsal_timeMsToTimeSpec(uint32_t ms);
uint64_t corvelOsal_timeTimeSpecToS(corvelOsal_timeSpec_t t);
corvelOsal_timeSpec_t corvelOsal_timeSToTimeSpec(uint32_t s);

typedef uint32_t corvelOsal_timerType_t;
#define CORVEL_OSAL_TIMER_ONE_SHOT 0u
#define CORVEL_OSAL_TIMER_PERIODIC 1u

typedef void (*corvelOsal_timerCallback_t)(void* user_data);

typedef struct {
    uint32_t periodic;
    corvelOsal_timerCallback_t callback;
    void* user_data;
    timer_t timer_id;
} corvelOsal_timer_t;

/* Creates a disarmed POSIX timer on the clock. Each expiry calls callback(user_data) on a new
 * platform thread, possibly concurrently with the thread that armed it and with earlier
 * expiries. The record must stay valid until the timer is deleted. -9 for a NULL record or
 * callback, -34 for an unknown type (the record is left cleared), -1 when the platform fails. */
corvelOsal_status_t corvelOsal_timeTimerCreate(corvelOsal_timer_t* timer, corvelOsal_clock_t clock,
                                               corvelOsal_timerType_t type,
                                               corvelOsal_timerCallback_t callback,
                                               void* user_data);
/* Deletes the timer and clears the record; on failure (-1) the record is left. */
corvelOsal_status_t corvelOsal_timeTimerDelete(corvelOsal_timer_t* timer);
/* Arms (or re-arms) the timer: first expiry after duration_ms (0 gives -11), repeated at the same
 * period for a periodic timer. */
corvelOsal_status_t corvelOsal_timeTimerStart(corvelOsal_timer_t* timer, uint32_t duration_ms);
/* 1 while armed; 0 when disarmed, for NULL or when the platform query fails. */
int corvelOsal_timeTimerIsRunning(corvelOsal_timer_t* timer);
/* Disarms; an expiry whose callback already started still runs. */
corvelOsal_status_t corvelOsal_timeTimerStop(corvelOsal_timer_t* timer);

/* ============================================================================================
 * Serializer, byte order and hexadecimal text
 * ============================================================================================ */

/* Growable byte buffer of 1024-byte blocks holding at most 65535 bytes. The unread content is
 * data[next_pull .. next_add). Integers inside it are little-endian. Not thread-safe. */
typedef struct {
    uint16_t next_add;  /* bytes written; where the next add writes */
    uint16_t next_pull; /* where the next pull reads */
    uint16_t blocks;    /* capacity in 1024-byte blocks */
    uint8_t* data;      /* NULL while blocks is 0 */
} corvelOsal_serializer_t;

#define CORVEL_OSAL_SERIALIZER_BLOCK_SIZE 1024u
#define CORVEL_OSAL_SERIALIZER_MAX_SIZE   65535u

corvelOsal_status_t corvelOsal_serializerInit(corvelOsal_serializer_t* serializer);
/* Frees the buffer and zeroes every field. */
corvelOsal_status_t corvelOsal_serializerDeinit(corvelOsal_serializer_t* serializer);
/* First unread byte; NULL for a NULL or never-written serializer. */
uint8_t* corvelOsal_serializerBuffer(corvelOsal_serializer_t* serializer);
/* Unread bytes; 0 for NULL. */
uint16_t corvelOsal_serializerSize(corvelOsal_serializer_t* serializer);
/* Appends length bytes. -9 for NULL, -11 for length 0 or when the content would pass 65535
 * bytes, -4 when the buffer cannot grow; a failed add leaves the serializer unchanged. */
corvelOsal_status_t corvelOsal_serializerAdd(corvelOsal_serializer_t* serializer,
                                             const void* source, uint32_t length);
corvelOsal_status_t corvelOsal_serializerAddU8(corvelOsal_serializer_t* serializer, uint8_t value);
/* Appends the value little-endian. */
corvelOsal_status_t corvelOsal_serializerAddU16(corvelOsal_serializer_t* serializer,
                                                uint16_t value);
/* Copies length unread bytes out and advances next_pull. -9 for NULL, -11 for length 0, -10 when
 * fewer bytes are unread (nothing is copied). */
corvelOsal_status_t corvelOsal_serializerPull(corvelOsal_serializer_t* serializer,
                                              void* destination, uint32_t length);
corvelOsal_status_t corvelOsal_serializerPullU8(corvelOsal_serializer_t* serializer,
                                                uint8_t* destination);
/* Reads a little-endian value. */
corvelOsal_status_t corvelOsal_serializerPullU16(corvelOsal_serializer_t* serializer,
                                                 uint16_t* destination);
/* Appends the unread content of source to destination; source is not changed. A source never
 * written to gives 0; one written but fully pulled gives -11. */
corvelOsal_status_t corvelOsal_serializerCopy(corvelOsal_serializer_t* source,
                                              corvelOsal_serializer_t* destination);
/* Replaces the content with the upper-case hex text of every written byte (no NUL); next_pull
 * becomes 0. Empty content gives 0 and changes nothing. -18 when the text would pass 65535
 * bytes and -4 when it cannot be allocated; on failure the content is left as it was. */
corvelOsal_status_t corvelOsal_serializerToString(corvelOsal_serializer_t* serializer);

/* Writers: -9 for a NULL buffer. */
corvelOsal_status_t corvelOsal_endianPutLe16(uint8_t* buffer, uint16_t value);
corvelOsal_status_t corvelOsal_endianPutLe32(uint8_t* buffer, uint32_t value);
corvelOsal_status_t corvelOsal_endianPutLe64(uint8_t* buffer, uint64_t value);
corvelOsal_status_t corvelOsal_endianPutBe16(uint8_t* buffer, uint16_t value);
corvelOsal_status_t corvelOsal_endianPutBe32(uint8_t* buffer, uint32_t value);
corvelOsal_status_t corvelOsal_endianPutBe64(uint8_t* buffer, uint64_t value);
/* Readers: the buffer must hold the value's width. */
uint16_t corvelOsal_endianGetLe16(const uint8_t* buffer);
uint32_t corvelOsal_endianGetLe32(const uint8_t* buffer);
uint64_t corvelOsal_endianGetLe64(const uint8_t* buffer);
uint16_t corvelOsal_endianGetBe16(const uint8_t* buffer);
uint32_t corvelOsal_endianGetBe32(const uint8_t* buffer);
uint64_t corvelOsal_endianGetBe64(const uint8_t* buffer);
/* Reverses length bytes in place; a length below 2 changes nothing. -9 for NULL. */
corvelOsal_status_t corvelOsal_endianSwap(uint8_t* buffer, int32_t length);
int corvelOsal_endianIsLittleEndian(void);

/* Upper-case, NUL-terminated output. -9 for NULL, -18 when output_length cannot take the text
 * and its NUL. */
corvelOsal_status_t corvelOsal_stringUint8ToHexString(uint8_t value, char* output,
                                                      uint32_t output_length);
corvelOsal_status_t corvelOsal_stringUint32ToHexString(uint32_t value, char* output,
                                                       uint32_t output_length);
corvelOsal_status_t corvelOsal_stringBytesArrayToHexString(const uint8_t* data,
                                                           uint32_t data_length, char* output,
                                                           uint32_t output_length);
/* Parses up to 8 hex digits (either case), first pair into the highest-addressed byte of *value;
 * bytes no pair reaches keep their content, so clear *value first. -9 for NULL, -18 for more
 * than 8 characters, -36 for a non-hex character or an odd length. */
corvelOsal_status_t corvelOsal_stringHexStringToUint32(const char* text, uint32_t* value);
/* One byte per pair of digits into output[0..]. -18 when output_length * 2 is below the text
 * length, -36 for a non-hex character or an odd length (bytes before it stay written). */
corvelOsal_status_t corvelOsal_stringHexStringToBytesArray(const char* text, uint8_t* output,
                                                           uint32_t output_length);

/* ============================================================================================
 * Event queue
 * ============================================================================================ */

typedef void (*corvelOsal_eventHandler_t)(void* arg);

/* One deferred call, allocated by the queue and freed after its handler ran. */
typedef struct corvelOsal_event {
    struct corvelOsal_event* prev;
    struct corvelOsal_event* next;
    corvelOsal_eventHandler_t handler;
    void* arg;
    corvelOsal_timeSpec_t due; /* monotonic; zero for events added with AddTail */
} corvelOsal_event_t;

/* Head of a circular doubly linked list: prev is the last node, next the first; an empty list
 * points to itself both ways. */
typedef struct {
    corvelOsal_event_t* prev;
    corvelOsal_event_t* next;
} corvelOsal_eventList_t;

struct corvelOsal_eventQueue;
typedef void (*corvelOsal_eventQueueNotify_t)(struct corvelOsal_eventQueue* queue);

/* Hands work from any thread to the one thread that calls corvelOsal_eventQueueProcess. The
 * record must not move while in use: its lists point into it. */
typedef struct corvelOsal_eventQueue {
    corvelOsal_timer_t timer;       /* one-shot, monotonic, drives the delayed list */
    corvelOsal_eventList_t delayed; /* sorted by due time, earliest first */
    corvelOsal_eventList_t ready;   /* in the order events became ready */
    corvelOsal_eventQueueNotify_t notify;
    corvelOsal_mutex_t mutex;       /* guards both lists */
} corvelOsal_eventQueue_t;

/* notify may be NULL; when set it is called from the adding thread (AddTail) or the timer's
 * thread (an event became due), never with the queue's lock held, and must be cheap. */
corvelOsal_status_t corvelOsal_eventQueueInit(corvelOsal_eventQueue_t* queue,
                                              corvelOsal_eventQueueNotify_t notify);
/* Takes and releases the lock only: pending events, the timer and the mutex stay the owner's. */
corvelOsal_status_t corvelOsal_eventQueueDeinit(corvelOsal_eventQueue_t* queue);
/* Queues handler(arg) for the next processing pass and calls notify (even when the event could
 * not be allocated, -4). -9 for a NULL queue or handler; a failed lock is returned as is. */
corvelOsal_status_t corvelOsal_eventQueueAddTail(corvelOsal_eventQueue_t* queue,
                                                 corvelOsal_eventHandler_t handler, void* arg);
/* Queues handler(arg) to become ready after delay_ms; equal due times keep their order. A delay
 * of 0 makes it ready at once (notify is then called). */
corvelOsal_status_t corvelOsal_eventQueueAddDelay(corvelOsal_eventQueue_t* queue,
                                                  corvelOsal_eventHandler_t handler, void* arg,
                                                  uint32_t delay_ms);
/* Runs every ready event in the caller's thread without the lock held. Events that handlers add
 * run in a later pass. */
corvelOsal_status_t corvelOsal_eventQueueProcess(corvelOsal_eventQueue_t* queue);
/* The queue's timer callback (user data: the queue); exported so owners can drive a pass. */
void corvelOsal_eventQueueTimerCallback(void* user_data);

/* ============================================================================================
 * Storage: the one persistent file "/data/misc/corvel/storage.json", opaque bytes. Calls must
 * not overlap; there is no locking.
 * ============================================================================================ */

#define CORVEL_OSAL_STORAGE_MAX_SIZE 65535u

/* -1 when the directory is missing (nothing is created). Creates an empty file, readable and
 * writable by its owner only, when there is none. */
corvelOsal_status_t corvelOsal_storageInit(void);
/* File size (0 to 65535), or 0 after a logged failure (including a file of 65536 bytes or more). */
uint32_t corvelOsal_storageSize(void);
/* Replaces the whole content atomically: a crash leaves either the old or the new content, never
 * a mix. -9 for NULL data, -11 for size 0, -1 after a logged failure. A file over 65535 bytes
 * can be saved but not loaded back. */
corvelOsal_status_t corvelOsal_storageSave(const void* data, uint32_t size);
/* Reads the whole file into buffer and returns its size; 0 for a NULL buffer, a zero size, an
 * empty file, or after a logged failure (file over 65535 bytes or larger than buffer_size). */
uint32_t corvelOsal_storageLoad(void* buffer, uint32_t buffer_size);

/* ============================================================================================
 * HTTP client session over libcurl. A session is used by one thread at a time. Failures of the
 * transfer are logged under the tag "corvel_core".
 * ============================================================================================ */

typedef struct corvelOsal_httpSession corvelOsal_httpSession_t;

#define CORVEL_OSAL_HTTP_MAX_BODY 65535u

/* Allocates a session into *session_pointer. -9 for NULL, -4 when out of memory, -1 when
 * libcurl cannot start a handle. */
corvelOsal_status_t corvelOsal_httpSessionCreate(corvelOsal_httpSession_t** session_pointer);
/* Releases the handle, the headers and the buffered response; the record itself stays and is
 * released with corvelOsal_heapFree. */
corvelOsal_status_t corvelOsal_httpSessionDestroy(corvelOsal_httpSession_t* session);
/* Forgets every option, header and the buffered response. Without a reset, the responses of
 * successive requests are appended to each other. */
corvelOsal_status_t corvelOsal_httpSessionReset(corvelOsal_httpSession_t* session);
/* The url is copied. */
corvelOsal_status_t corvelOsal_httpUrlSet(corvelOsal_httpSession_t* session, const char* url);
/* Appends one "Name: value" request header line (copied); -4 when it cannot be stored. */
corvelOsal_status_t corvelOsal_httpHeaderAdd(corvelOsal_httpSession_t* session,
                                             const char* header_line);
/* POSTs the NUL-terminated body (NULL sends an empty body); it must stay valid during the call.
 * -1 when the transfer fails, including a response body over 65535 bytes. */
corvelOsal_status_t corvelOsal_httpPost(corvelOsal_httpSession_t* session, const char* body);
/* GET; failures as for corvelOsal_httpPost. */
corvelOsal_status_t corvelOsal_httpGet(corvelOsal_httpSession_t* session);
/* HTTP status of the last transfer; 0 for NULL or when there is none. */
int32_t corvelOsal_httpResponseCodeGet(corvelOsal_httpSession_t* session);
/* *text_pointer becomes NULL for an empty response, else a NUL-terminated copy of the buffered
 * body that the caller releases with corvelOsal_heapFree. -9 for NULL, -4 when out of memory. */
corvelOsal_status_t corvelOsal_httpResponseBodyGet(corvelOsal_httpSession_t* session,
                                                   char** text_pointer);

/* ============================================================================================
 * Crypto (mbedTLS) and random bytes
 * ============================================================================================ */

#define CORVEL_OSAL_SHA256_SIZE  32u
#define CORVEL_OSAL_AES_KEY_SIZE 16u
#define CORVEL_OSAL_AES_BLOCK    16u

/* SHA-256 of length bytes into the 32-byte digest. -9 for NULL, -11 for length 0, -1 when a step
 * fails. */
corvelOsal_status_t corvelOsal_sha256(const uint8_t* data, uint32_t length, uint8_t* digest);
/* One 16-byte block with a 16-byte key, ECB. -9 for any NULL, -1 when mbedTLS fails. */
corvelOsal_status_t corvelOsal_aesEcbEncrypt(const uint8_t* key, const uint8_t* input,
                                             uint8_t* output);
corvelOsal_status_t corvelOsal_aesEcbDecrypt(const uint8_t* key, const uint8_t* input,
                                             uint8_t* output);
/* Standard Base64 with padding; the output is NUL-terminated. *written_pointer receives the
 * characters written or, when the destination is too small (-1), the size it needs. -9 for
 * NULL, -1 for any encoder error. */
corvelOsal_status_t corvelOsal_base64Encode(uint8_t* destination, size_t destination_size,
                                            const uint8_t* source, size_t source_length,
                                            size_t* written_pointer);
/* *written_pointer receives the bytes written or, when the destination is too small, the size
 * it needs. -9 for NULL, -1 for malformed input or a destination too small. */
corvelOsal_status_t corvelOsal_base64Decode(uint8_t* destination, size_t destination_size,
                                            const uint8_t* source, size_t source_length,
                                            size_t* written_pointer);

/* Fills size bytes (1 to 65535, else -11) from the kernel's random source. -9 for NULL, -1 when
 * the source cannot be opened or keeps failing. */
corvelOsal_status_t corvelOsal_randomGet(uint8_t* buffer, uint32_t size);

/* ============================================================================================
 * Metrics
 * ============================================================================================ */

/* Emits one metrics record; text_1..text_4 are required (a NULL one is logged and nothing is
 * emitted), extra_1 / extra_2 are optional extra data. The record is one line in the platform
 * log under the tag "corvel_metrics": the fields joined by '|', in this order:
 * "corvel_metric|k3guimuk|0xi9/9/27798938|conn_corvel|text_1|text_2|value|text_3|text_4|extra|0|1"
 * where extra is "extra_1=extra_2" ("extra_1=" without extra_2) or empty without extra_1. */
void corvelOsal_logMetrics(const char* text_1, const char* text_2, int64_t value,
                           const char* text_3, const char* text_4, const char* extra_1,
                           const char* extra_2);

/* ============================================================================================
 * IPC and bridges
 * ============================================================================================ */

/* --------------------------------------------------------------------------------------------
 * IPC: opaque messages (the written content of a serializer, at most 10240 bytes from a client)
 * between client processes and the one server process that registers
 * "com.talvane.corvel.CorvelService". A message carries no id: the server knows the sender by
 * its callback binder and names each connected client by a 32-bit id that stays unique while
 * that client lives.
 *
 * Every callback runs on a binder thread and must not block for long. The server's callbacks
 * run without any lock of the module held, so they may call corvelOsal_ipcServerSend. The
 * client's receive_cb may run inside the process's own corvelOsal_ipcClientSend (when the server
 * answers from its receive callback), so it must hand any send of its own to another thread.
 * A received serializer lives only for the call, but its buffer belongs to the callback, which
 * releases it (corvelOsal_serializerDeinit) unless it keeps the content.
 * -------------------------------------------------------------------------------------------- */

#define CORVEL_OSAL_IPC_MAX_PAYLOAD_SIZE 10240u

typedef void (*corvelOsal_ipcClientDisconnectCallback_t)(corvelOsal_status_t status);
typedef void (*corvelOsal_ipcClientReceiveCallback_t)(corvelOsal_serializer_t* serializer);

typedef struct {
    corvelOsal_ipcClientDisconnectCallback_t disconnect_cb; /* status 0 once the server died */
    corvelOsal_ipcClientReceiveCallback_t receive_cb;       /* each message from the server */
} corvelOsal_ipcClientCallbacks_t;

typedef void (*corvelOsal_ipcServerConnectCallback_t)(corvelOsal_status_t status,
                                                      uint32_t client_id);
typedef void (*corvelOsal_ipcServerDisconnectCallback_t)(corvelOsal_status_t status,
                                                         uint32_t client_id);
typedef void (*corvelOsal_ipcServerReceiveCallback_t)(uint32_t client_id,
                                                      corvelOsal_serializer_t* serializer);

typedef struct {
    corvelOsal_ipcServerConnectCallback_t connect_cb;       /* status 0, a client connected */
    corvelOsal_ipcServerDisconnectCallback_t disconnect_cb; /* status 0, its process died */
    corvelOsal_ipcServerReceiveCallback_t receive_cb;       /* each message from a client */
} corvelOsal_ipcServerCallbacks_t;

/* Creates the process's one client, not connected. -9 when a callback is NULL, -26 when a
 * client exists already (it is left as it was). */
corvelOsal_status_t corvelOsal_ipcClientInit(corvelOsal_ipcClientCallbacks_t callbacks);
/* Connects to the server (waiting a few seconds for it to appear) and starts the binder thread
 * pool. -25 without a client; any failure, including a connection that already exists, is
 * -14. Once the server dies, disconnect_cb(0) runs once and the client is gone: every call then
 * gives -25 until corvelOsal_ipcClientInit is called again. */
corvelOsal_status_t corvelOsal_ipcClientConnect(void);
/* Sends data[0 .. next_add) (next_pull is ignored) and waits for the server to take it. -25
 * without a client, -11 for NULL, an empty or a too large (over 10240 bytes) serializer, -1 for a
 * transport failure, or the server's refusal (-1). The serializer is not changed. */
corvelOsal_status_t corvelOsal_ipcClientSend(corvelOsal_serializer_t* serializer);

/* Creates the process's one server, registers it and starts the binder thread pool; it serves
 * for the rest of the process's life. -9 when a callback is NULL, -26 when a server exists, -4 or
 * -1 when it cannot be registered (no server is left then). */
corvelOsal_status_t corvelOsal_ipcServerInit(corvelOsal_ipcServerCallbacks_t callbacks);
/* 0 when a server exists (it keeps serving), -25 otherwise. */
corvelOsal_status_t corvelOsal_ipcServerDeinit(void);
/* Sends data[0 .. next_add) to a connected client and waits for it to take it. -9 for client id
 * 0 or NULL, -11 for an empty serializer, -25 without a server, -8 when no living client has
 * that id, -1 for a transport failure, or the client's refusal (-1). The serializer is not
 * changed. */
corvelOsal_status_t corvelOsal_ipcServerSend(uint32_t client_id,
                                             corvelOsal_serializer_t* serializer);

/* --------------------------------------------------------------------------------------------
 * Vexo and Keel: messages pushed to the device by topic, and the device's Keel token, both from
 * the Corvel agent service ("com.talvane.corvel.CorvelAgentSystemService").
 *
 * After the agent dies the module reconnects on its own every 3 s and sends every subscribed
 * topic again; subscriptions are refused with -14 meanwhile.
 * -------------------------------------------------------------------------------------------- */

/* Called on a binder thread, without any lock of the module held, for each message of the topic.
 * data (size bytes, at most 255) belongs to the callback, which releases it with
 * corvelOsal_heapFree; it is NULL when size is 0. topic is valid only during the call. */
typedef void (*corvelOsal_vexoCallback_t)(const char* topic, uint8_t* data, uint32_t size,
                                          void* user_data);

/* Binds to the agent and registers this process for messages; starts the binder thread pool.
 * Does not return before the agent is found (it looks again every 3 s). -26 when initialised
 * already, -14 while another initialisation holds the agent, -4 or -1 when a step fails (a later
 * call starts over). */
corvelOsal_status_t corvelOsal_vexoInit(void);
/* 0; the module stays initialised. */
corvelOsal_status_t corvelOsal_vexoDeinit(void);
/* Subscribes to topic (NUL-terminated, copied); callback(topic, data, size, user_data) then runs
 * for each of its messages. -9 for a NULL topic or callback, -25 before corvelOsal_vexoInit, -14
 * while the agent is gone, -11 for a topic subscribed already, -1 when the agent cannot be
 * told (nothing is subscribed then). */
corvelOsal_status_t corvelOsal_vexoSubscribeToTopic(const char* topic, void* user_data,
                                                    corvelOsal_vexoCallback_t callback);

/* Both return 0 and do nothing. */
corvelOsal_status_t corvelOsal_keelTokenInit(void);
corvelOsal_status_t corvelOsal_keelTokenDeinit(void);
/* Asks the agent for the token (waiting for the agent as corvelOsal_vexoInit does; calls are
 * serialised) and stores a new NUL-terminated text through token_pointer, released with
 * corvelOsal_heapFree: with_header non-zero gives the HTTP header line
 * "x-tlw-access-token: <token>", 0 the bare token. -9 for NULL, -1 when the request fails or the
 * agent has no token (*token_pointer is then left unchanged), -4 when out of memory. */
corvelOsal_status_t corvelOsal_keelTokenGet(char** token_pointer, uint8_t with_header);

/* --------------------------------------------------------------------------------------------
 * BTLE: Bluetooth LE requests forwarded to the Corvel agent, and its adapter, scan and bond
 * events. Requests are serialised and wait for the agent's answer (and, while a reconnect looks
 * for the agent, for that lookup: a few seconds at most). After the agent dies the adapter
 * callback gets (-1, 0), requests give -14 and the bridge reconnects every 3 s; once the agent
 * is back with the adapter on, the adapter callback gets (0, 1).
 * -------------------------------------------------------------------------------------------- */

#define CORVEL_OSAL_BTLE_BDA_SIZE       6u
#define CORVEL_OSAL_BTLE_LINK_KEY_SIZE  16u
#define CORVEL_OSAL_BTLE_SCAN_DATA_SIZE 32u

/* A device address, first byte first. */
typedef struct {
    uint8_t address[CORVEL_OSAL_BTLE_BDA_SIZE];
} corvelOsal_btleBda_t;

typedef struct {
    uint8_t key[CORVEL_OSAL_BTLE_LINK_KEY_SIZE];
} corvelOsal_btleLinkKey_t;

/* Valid only during the scan_result_cb call. */
typedef struct {
    uint8_t bda[CORVEL_OSAL_BTLE_BDA_SIZE];
    uint8_t data[CORVEL_OSAL_BTLE_SCAN_DATA_SIZE]; /* zero after data_len bytes */
    uint8_t data_len;                             /* 0 to 32 */
    int32_t rssi;
} corvelOsal_btleScanResult_t;

/* Every callback runs on a binder thread without the module's lock held; any may be NULL (its
 * events are then refused). */
typedef struct {
    /* status -1 when state is 0 (the adapter is off or the agent is gone), else 0. */
    void (*adapter_state_change_cb)(corvelOsal_status_t status, uint32_t state);
    void (*scan_result_cb)(const corvelOsal_btleScanResult_t* result);
    /* bda points to 6 bytes, valid during the call. */
    void (*bond_state_changed_cb)(const uint8_t* bda, uint32_t new_state, uint32_t prev_state);
} corvelOsal_btleCallbacks_t;

/* Binds to the agent (waiting for it as corvelOsal_vexoInit does), registers for its events,
 * copies the table and starts the binder thread pool. -9 for NULL, -26 when initialised
 * already, -4 or -1 when a step fails (a later call starts over). */
corvelOsal_status_t corvelOsal_btleInit(const corvelOsal_btleCallbacks_t* callbacks);
/* -6: the bridge cannot be taken down. */
corvelOsal_status_t corvelOsal_btleDeinit(void);

/* The requests below give -25 before corvelOsal_btleInit, -14 while the agent is gone and -1
 * when the agent cannot be reached or its answer cannot be read; out-parameters are written only
 * on success. */
corvelOsal_status_t corvelOsal_btleStartScan(void);
corvelOsal_status_t corvelOsal_btleStopScan(void);
/* name is NUL-terminated; uuids holds uuid_count values (may be NULL when uuid_count is 0).
 * -9 for a NULL name or list. */
corvelOsal_status_t corvelOsal_btleSetLinkKey(corvelOsal_btleBda_t address, const char* name,
                                              corvelOsal_btleLinkKey_t link_key,
                                              const uint16_t* uuids, uint8_t uuid_count);
/* -9 for a NULL state_pointer. */
corvelOsal_status_t corvelOsal_btleGetBondState(corvelOsal_btleBda_t address,
                                                uint32_t* state_pointer);
/* -9 for NULL, even before initialisation. */
corvelOsal_status_t corvelOsal_btleGetKestoAddress(corvelOsal_btleBda_t* address_out);
/* Stores the count and a new list of that many UUIDs (released with corvelOsal_heapFree), or
 * NULL for a count of 0. -9 for NULL, -4 when out of memory. */
corvelOsal_status_t corvelOsal_btleGetKestoUuids(uint16_t** list_pointer, uint8_t* count_pointer);
/* -9 for NULL. While the agent is gone it stores 0 and returns 0. */
corvelOsal_status_t corvelOsal_btleGetAdapterState(uint32_t* state_pointer);
corvelOsal_status_t corvelOsal_btleRemoveBond(corvelOsal_btleBda_t address);

/* --------------------------------------------------------------------------------------------
 * Kiro: accessory requests forwarded to the Corvel agent, and its accessory events. Requests
 * are not serialised. After the agent dies service_connection_changed_cb gets 0, requests give
 * -14 and the bridge reconnects every 3 s; once the agent is back it gets 1.
 * -------------------------------------------------------------------------------------------- */

/* An accessory: its device address, first byte first, then two bytes that only the agent
 * interprets and that are carried unchanged. */
typedef struct {
    uint8_t bda[CORVEL_OSAL_BTLE_BDA_SIZE];
    uint8_t opaque[2];
} corvelOsal_kiroPeer_t;

/* Every callback runs on a binder thread without the module's lock held; any may be NULL (its
 * events are then dropped). peer and data are valid during the call only. status is 0 or -1. */
typedef struct {
    void (*service_connection_changed_cb)(uint32_t state); /* 1: connected */
    void (*accessory_state_changed_cb)(const corvelOsal_kiroPeer_t* peer, uint32_t state,
                                       corvelOsal_status_t status);
    void (*message_sent_cb)(const corvelOsal_kiroPeer_t* peer, corvelOsal_status_t status);
    void (*kiro_message_received_cb)(const corvelOsal_kiroPeer_t* peer, const uint8_t* data,
                                     uint32_t size);
} corvelOsal_kiroCallbacks_t;

/* Binds to the agent (waiting for it as corvelOsal_vexoInit does), registers for its events,
 * copies the table and starts the binder thread pool. -9 for NULL, -26 when initialised
 * already, -4 or -1 when a step fails (a later call starts over). */
corvelOsal_status_t corvelOsal_kiroInit(const corvelOsal_kiroCallbacks_t* callbacks);
/* -6: the bridge cannot be taken down. */
corvelOsal_status_t corvelOsal_kiroDeinit(void);
/* The requests below give -25 before corvelOsal_kiroInit, -14 while the agent is gone and -1
 * when the agent cannot be reached. */
/* bda points to 6 bytes; -9 for NULL (checked first). */
corvelOsal_status_t corvelOsal_kiroPeerAvailable(const uint8_t* bda);
/* A NULL peer gives -14. */
corvelOsal_status_t corvelOsal_kiroConnect(const corvelOsal_kiroPeer_t* peer);
corvelOsal_status_t corvelOsal_kiroDisconnect(const corvelOsal_kiroPeer_t* peer);
/* Sends length bytes of data (NULL only with length 0, else -9). A NULL peer gives -14. */
corvelOsal_status_t corvelOsal_kiroSendMessage(const corvelOsal_kiroPeer_t* peer,
                                               const uint8_t* data, uint8_t length);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* CORVEL_OSAL_H */
