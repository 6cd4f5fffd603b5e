/* Runs one function at the very end of the process's exit. This library depends on nothing but
 * the C library and is linked after libkiroaidl, so it is initialised before it: the exit handler
 * it registers then runs after libkiroaidl's own exit handler and after its static destructors,
 * which is where a late death notice lands. */
#include <stdlib.h>

void kiro_exit_hook_set(void (*fn)(void));

static void (*gHook)(void);

static void runHook(void) {
    if (gHook != NULL) gHook();
}

__attribute__((constructor)) static void registerHook(void) { atexit(runHook); }

void kiro_exit_hook_set(void (*fn)(void)) { gHook = fn; }
