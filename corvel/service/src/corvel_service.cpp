// The pairing daemon: hosts the pairing core on its main thread and maps the IPC server's
// client ids to the core's. Binder threads run the IPC callbacks and may call the core
// directly; the only hand-over to the main thread is the wake-up semaphore.

#include "corvel_service.h"

#include "corvel_core.h"

namespace {

// Keeps a table that pairs each registered core client id with the IPC client id it stands for. A
// connect registers the client with the core and stores the pair; a disconnect takes the pair out
// and deregisters the core id it held. Core events post a semaphore, and the main loop answers a
// post by running the core's processing once. The table, its mutex and the semaphore are shared
// globals, so preparation has to finish before the IPC server starts and its callbacks can run.
constexpr char kServiceTag[] = "corvel_service";
// The map functions log under the core's tag.
constexpr char kMapTag[] = "corvel_core";
constexpr uint32_t kLockTimeoutMs = 60000;
constexpr uint32_t kWaitTimeoutMs = 60000;

// The function name is a parameter so that a helper can log under its caller's name. The ## before
// __VA_ARGS__ drops the comma when a message has no arguments.
#define SERVICE_LOG_AS(tag, level, function, format, ...) \
    corvelOsal_log((tag), (level), "%s(L%d): " format, (function), __LINE__, ##__VA_ARGS__)
#define SERVICE_LOG(level, format, ...) \
    SERVICE_LOG_AS(kServiceTag, level, __func__, format, ##__VA_ARGS__)
#define MAP_LOG(level, format, ...) SERVICE_LOG_AS(kMapTag, level, __func__, format, ##__VA_ARGS__)

// Indexed by core client id, holding the IPC client id; 0 marks a free slot. Slot 0 stays unused
// because 0 also means "not found" during a search.
uint32_t service_client_id_map[CORVEL_SERVICE_MAX_CLIENTS];
corvelOsal_mutex_t service_client_id_map_mutex;
corvelOsal_semaphore_t service_semaphore;

// Registered with the core for each client; the daemon does not pass core messages on.
corvelOsal_status_t corvelService_clientCallback(uint32_t ipc_client_id,
                                                 corvelOsal_serializer_t* message) {
    (void)ipc_client_id;
    (void)message;
    return CORVEL_OSAL_OK;
}

// Logs a failure under the name of the map function that unlocks.
void unlockMap(const char* function) {
    // A failed unlock is only logged, so the caller still returns the result of its own map work.
    const corvelOsal_status_t status = corvelOsal_mutexUnlock(&service_client_id_map_mutex);
    if (status != CORVEL_OSAL_OK) {
        SERVICE_LOG_AS(kMapTag, CORVEL_OSAL_LOG_WARNING, function,
                       "corvelOsal_mutexUnlock() failed. err = %d", status);
    }
}

}  // namespace

extern "C" {

// Clears the table without taking the lock, since the mutex is created only afterwards. It must
// therefore run before any other thread can reach the map.
corvelOsal_status_t corvelService_clientIdMapInit(void) {
    for (uint32_t& entry : service_client_id_map) entry = 0;
    return corvelOsal_mutexCreate(&service_client_id_map_mutex);
}

corvelOsal_status_t corvelService_clientIdMapAdd(uint8_t core_client_id, uint32_t ipc_client_id) {
    // The slot is an index: an id the map cannot hold must not be written past its end.
    if (core_client_id == 0 || core_client_id >= CORVEL_SERVICE_MAX_CLIENTS) {
        MAP_LOG(CORVEL_OSAL_LOG_ERROR, "core_client_id is out of range. core_client_id = %u",
                core_client_id);
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    const corvelOsal_status_t status =
            corvelOsal_mutexTimedLock(&service_client_id_map_mutex, kLockTimeoutMs);
    // Without the lock the map is left as it was and the caller gets the lock's error.
    if (status != CORVEL_OSAL_OK) return status;
    // An occupied slot is reported but still overwritten: if slot 3 holds 17 and 21 is added, 17
    // can no longer be found.
    if (service_client_id_map[core_client_id] != 0) {
        MAP_LOG(CORVEL_OSAL_LOG_WARNING,
                "service_client_id_map is not NULL before adding. core_client_id = %u, "
                "service_client_id_map[core_client_id] = %u",
                core_client_id, service_client_id_map[core_client_id]);
    }
    service_client_id_map[core_client_id] = ipc_client_id;
    unlockMap(__func__);
    return CORVEL_OSAL_OK;
}

// Takes the entry out as well as finding it, so a second call for the same id gives NOT_FOUND
// unless it was added again or stored twice. The output is written only on success.
corvelOsal_status_t corvelService_clientIdMapFind(uint32_t ipc_client_id,
                                                  uint8_t* core_client_id) {
    if (ipc_client_id == 0 || core_client_id == nullptr) return CORVEL_OSAL_ERR_INVALID_PARAM;
    const corvelOsal_status_t status =
            corvelOsal_mutexTimedLock(&service_client_id_map_mutex, kLockTimeoutMs);
    if (status != CORVEL_OSAL_OK) return status;
    uint32_t found = 0;
    // Searches from the top slot down to 1, so with 8 slots it checks 7 to 1 and the highest match
    // wins. Stopping at 1 also keeps the unsigned index from wrapping below zero.
    for (uint32_t index = CORVEL_SERVICE_MAX_CLIENTS - 1; index >= 1; --index) {
        if (service_client_id_map[index] == ipc_client_id) {
            found = index;
            break;
        }
    }
    if (found == 0) {
        MAP_LOG(CORVEL_OSAL_LOG_ERROR, "ipc_client_id is not found. ipc_client_id = %u",
                ipc_client_id);
        unlockMap(__func__);
        return CORVEL_OSAL_ERR_NOT_FOUND;
    }
    service_client_id_map[found] = 0;
    unlockMap(__func__);
    *core_client_id = static_cast<uint8_t>(found);
    return CORVEL_OSAL_OK;
}

// An id past the end gives 0, the same answer as a free slot.
uint32_t corvelService_clientIdMapGet(uint8_t core_client_id) {
    return core_client_id < CORVEL_SERVICE_MAX_CLIENTS ? service_client_id_map[core_client_id]
                                                       : 0;
}

corvelOsal_mutex_t* corvelService_clientIdMapMutex(void) {
    return &service_client_id_map_mutex;
}

// Handed to the core at initialisation; it does no core work itself and only wakes the main loop.
void corvelService_eventPostCallback(void* user_data) {
    (void)user_data;
    const corvelOsal_status_t status = corvelOsal_semaphorePost(&service_semaphore);
    if (status != CORVEL_OSAL_OK) {
        SERVICE_LOG(CORVEL_OSAL_LOG_ERROR, "corvelOsal_semaphorePost() failed. err = %d", status);
    }
}

void corvelService_ipcConnectCallback(corvelOsal_status_t status, uint32_t ipc_client_id) {
    SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "status = %d, ipc_client_id = %u", status, ipc_client_id);
    uint8_t core_client_id = 0;
    // Registration comes first because the core picks the id that serves as the map's key.
    corvelOsal_status_t result =
            corvelCore_register(&core_client_id, ipc_client_id, corvelService_clientCallback);
    if (result != CORVEL_OSAL_OK) {
        SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "corvelCore_clientRegister() failed. err = %d", result);
        return;
    }
    SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "core_client_id = %u", core_client_id);
    result = corvelService_clientIdMapAdd(core_client_id, ipc_client_id);
    if (result != CORVEL_OSAL_OK) {
        SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "corvelService_clientIdMapAdd() failed. err = %d",
                    result);
    }
}

void corvelService_ipcDisconnectCallback(corvelOsal_status_t status, uint32_t ipc_client_id) {
    SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "status = %d, ipc_client_id = %u", status, ipc_client_id);
    uint8_t core_client_id = 0;
    // The slot is freed before the core lets go of the id, so a new client given the same id finds
    // it empty. An unknown IPC id ends here and the core is not called.
    corvelOsal_status_t result = corvelService_clientIdMapFind(ipc_client_id, &core_client_id);
    if (result != CORVEL_OSAL_OK) {
        SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "corvelService_clientIdMapFind() failed. err = %d",
                    result);
        return;
    }
    SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "core_client_id = %u", core_client_id);
    result = corvelCore_deregister(core_client_id);
    if (result != CORVEL_OSAL_OK) {
        SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "corvelCore_deregister() failed. err = %d", result);
    }
}

void corvelService_ipcReceiveCallback(uint32_t ipc_client_id,
                                      corvelOsal_serializer_t* serializer) {
    SERVICE_LOG(CORVEL_OSAL_LOG_INFO, "client_id = %u", ipc_client_id);
    // The callback releases the message's buffer; its content is not read.
    corvelOsal_serializerDeinit(serializer);
}

int corvelService_prepare(void) {
    corvelOsal_status_t status = corvelService_clientIdMapInit();
    if (status != CORVEL_OSAL_OK) {
        SERVICE_LOG_AS(kServiceTag, CORVEL_OSAL_LOG_ERROR, "corvelService_main",
                       "corvelService_clientIdMapInit() failed. err = %d", status);
        return -1;
    }
    // Starts at zero, so the first pass of the loop blocks until an event is posted or the wait
    // times out.
    status = corvelOsal_semaphoreCreate(&service_semaphore, 0);
    if (status != CORVEL_OSAL_OK) {
        SERVICE_LOG_AS(kServiceTag, CORVEL_OSAL_LOG_ERROR, "corvelService_main",
                       "corvelOsal_semaphoreCreate() failed. err = %d", status);
        return -1;
    }
    // Comes last because the core receives a callback that posts the semaphore, which must exist
    // by then.
    if (corvelCore_init(corvelService_eventPostCallback) != CORVEL_OSAL_OK) return -1;
    return 0;
}

void corvelService_mainLoopPass(uint32_t timeout_ms) {
    corvelOsal_status_t status = corvelOsal_semaphoreTimedWait(&service_semaphore, timeout_ms);
    if (status == CORVEL_OSAL_ERR_TIMEOUT) return;
    // Only a timeout skips the core. Any other wait error is logged and processing still runs.
    if (status != CORVEL_OSAL_OK) {
        SERVICE_LOG_AS(kServiceTag, CORVEL_OSAL_LOG_WARNING, "corvelService_main",
                       "corvelOsal_semaphoreTimedWait() failed. err = %d", status);
    }
    status = corvelCore_process();
    if (status != CORVEL_OSAL_OK) {
        SERVICE_LOG_AS(kServiceTag, CORVEL_OSAL_LOG_WARNING, "corvelService_main",
                       "corvelCore_process() failed. err = %d", status);
    }
}

int corvelService_main(void) {
    if (corvelService_prepare() != 0) return -1;
    const corvelOsal_ipcServerCallbacks_t callbacks = {
        corvelService_ipcConnectCallback,
        corvelService_ipcDisconnectCallback,
        corvelService_ipcReceiveCallback,
    };
    // The server starts once the map, semaphore and core are ready, since a client connecting
    // right away uses the first and last of them.
    const corvelOsal_status_t status = corvelOsal_ipcServerInit(callbacks);
    if (status != CORVEL_OSAL_OK) {
        SERVICE_LOG(CORVEL_OSAL_LOG_ERROR, "corvelOsal_ipcServerInit() failed. err = %d", status);
        return -1;
    }
    // The loop has no exit, so this function returns only when start-up fails, with -1.
    for (;;) corvelService_mainLoopPass(kWaitTimeoutMs);
}

}  // extern "C"
