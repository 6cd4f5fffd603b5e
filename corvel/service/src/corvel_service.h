// The pairing daemon's pieces, callable one by one so that tests can drive them without the
// endless main loop. Everything here runs in the daemon's process only.
#pragma once

#include <stdint.h>

#include "corvel_osal.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CORVEL_SERVICE_MAX_CLIENTS 100u /* core client ids 1 to 99 */

/* The whole daemon: prepares, starts the IPC server, then processes the core forever. Returns
 * -1 (after the log) only when start-up fails. */
int corvelService_main(void);

/* The start-up before serving: the client-id map, the wake-up semaphore and the core. 0, or -1
 * after the log. */
int corvelService_prepare(void);
/* One turn of the main loop: waits at most timeout_ms for a wake-up and runs one core pass
 * after it (none after a time-out). */
void corvelService_mainLoopPass(uint32_t timeout_ms);

/* Clears the map and creates its mutex. */
corvelOsal_status_t corvelService_clientIdMapInit(void);
/* Stores ipc_client_id under core_client_id (1 to 99, else -11), warning when the slot was
 * taken. A failed lock is returned as is. */
corvelOsal_status_t corvelService_clientIdMapAdd(uint8_t core_client_id, uint32_t ipc_client_id);
/* Finds the core id of ipc_client_id and frees its slot. -11 for id 0 (the map is not locked),
 * -8 when it is not there, or the failed lock's status. */
corvelOsal_status_t corvelService_clientIdMapFind(uint32_t ipc_client_id,
                                                  uint8_t* core_client_id);
/* The ipc client id in a slot, 0 when free or out of range (for tests). */
uint32_t corvelService_clientIdMapGet(uint8_t core_client_id);
/* The map's mutex (for tests that need to hold it). */
corvelOsal_mutex_t* corvelService_clientIdMapMutex(void);

/* The core's wake-up callback: posts the semaphore; the argument is ignored. */
void corvelService_eventPostCallback(void* user_data);

/* The IPC server's callbacks, on binder threads. */
void corvelService_ipcConnectCallback(corvelOsal_status_t status, uint32_t ipc_client_id);
void corvelService_ipcDisconnectCallback(corvelOsal_status_t status, uint32_t ipc_client_id);
void corvelService_ipcReceiveCallback(uint32_t ipc_client_id,
                                      corvelOsal_serializer_t* serializer);

#ifdef __cplusplus
}
#endif
