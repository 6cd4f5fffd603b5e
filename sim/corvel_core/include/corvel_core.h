/*
 * The pairing core's interface as the daemon uses it. The core calls the daemon back through
 * the wake-up callback from any thread; each wake-up asks for one corvelCore_process pass on
 * the daemon's main thread.
 */
#ifndef CORVEL_CORE_H
#define CORVEL_CORE_H

#include <stdint.h>

#include "corvel_osal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Asks the host for one processing pass; user_data is whatever the core likes (the host ignores
 * it). May be called from any thread, also from inside the core's own functions. */
typedef void (*corvelCore_eventPostCallback_t)(void* user_data);

/* Hands a message for one client back to the host; the host may ignore it. */
typedef corvelOsal_status_t (*corvelCore_clientCallback_t)(uint32_t ipc_client_id,
                                                           corvelOsal_serializer_t* message);

/* Once at start. 0 on success. */
corvelOsal_status_t corvelCore_init(corvelCore_eventPostCallback_t event_post_cb);
/* Registers a client known to the host as ipc_client_id; on 0 the core's id for it (1 to 99) is
 * in *core_client_id. */
corvelOsal_status_t corvelCore_register(uint8_t* core_client_id, uint32_t ipc_client_id,
                                        corvelCore_clientCallback_t client_cb);
/* 0 on success. */
corvelOsal_status_t corvelCore_deregister(uint8_t core_client_id);
/* One processing pass, on the host's main thread. */
corvelOsal_status_t corvelCore_process(void);

#ifdef __cplusplus
}
#endif

#endif /* CORVEL_CORE_H */
