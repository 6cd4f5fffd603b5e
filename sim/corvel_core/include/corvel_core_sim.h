/*
 * Control of the simulated pairing core, for tests in the core's own process. A core inside a
 * daemon started as a program is set up through the environment instead:
 *   CORVEL_CORE_SIM_JOURNAL      file to which every core call is appended as one line:
 *                                "init", "register <core id> <ipc id>",
 *                                "register-failed <status>", "deregister <core id> <status>",
 *                                "process <pass number>", "process-refused <status>";
 *   CORVEL_CORE_SIM_INIT_RESULT  what corvelCore_init returns (default 0).
 * The simulated core gives each new client the lowest free id from 1 to 99 and, like a core
 * with work to do, posts one wake-up after each successful register and deregister. Like the
 * real core it refuses what a careless host would do: a second init or one without a wake-up
 * callback, a register without a client callback, any call before init (-25), and a pass on any
 * thread but the one that called init (-7); a refused pass is not counted.
 */
#ifndef CORVEL_CORE_SIM_H
#define CORVEL_CORE_SIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every client, count and setting (the environment is read again). */
void corvelCoreSim_reset(void);

/* Results of the next calls; 0 lets them succeed. */
void corvelCoreSim_setInitResult(int32_t status);
void corvelCoreSim_setRegisterResult(int32_t status);
void corvelCoreSim_setProcessResult(int32_t status);
/* The id the next successful register hands out even when it is taken (0: the lowest free). */
void corvelCoreSim_setNextCoreClientId(uint8_t core_client_id);
/* Whether register and deregister post a wake-up (default 1). */
void corvelCoreSim_setWakeOnClientChange(int enabled);

/* Calls the wake-up callback count times from the calling thread. -25 before corvelCore_init. */
int32_t corvelCoreSim_postWakeups(uint32_t count);

uint32_t corvelCoreSim_processCount(void);
/* Waits until at least count passes ran; 1 when they did, 0 after timeout_ms. */
int corvelCoreSim_waitForProcessCount(uint32_t count, uint32_t timeout_ms);
uint32_t corvelCoreSim_registerCount(void);
uint32_t corvelCoreSim_deregisterCount(void);
/* The ipc client id registered under core_client_id, 0 when the id is free. */
uint32_t corvelCoreSim_clientOf(uint8_t core_client_id);

#ifdef __cplusplus
}
#endif

#endif /* CORVEL_CORE_SIM_H */
