/* Compiled as C: the callback tables header must stay usable from C, with the same layout the
 * C++ side asserts (one function pointer per entry, nothing else). */
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

#include <stddef.h>

typedef void (*kiro_any_fn)(void);

_Static_assert(sizeof(zelAK_clientCallbacksAidl_t) == 6 * sizeof(kiro_any_fn), "client table");
_Static_assert(sizeof(zelAK_discoveryCallbacksAidl_t) == 1 * sizeof(kiro_any_fn), "discovery table");
_Static_assert(sizeof(zelAK_dfuCallbacksAidl_t) == 4 * sizeof(kiro_any_fn), "firmware-update table");
_Static_assert(sizeof(zelAK_bulkDataClientCallbacksAidl_t) == 4 * sizeof(kiro_any_fn), "bulk-data client table");
_Static_assert(sizeof(zelAK_bulkDataServerCallbacksAidl_t) == 4 * sizeof(kiro_any_fn), "bulk-data server table");
_Static_assert(offsetof(zelAK_clientCallbacksAidl_t, message_sent_cb) == 5 * sizeof(kiro_any_fn), "client order");
_Static_assert(offsetof(zelAK_bulkDataServerCallbacksAidl_t, manifest_requested_cb) == 3 * sizeof(kiro_any_fn),
               "server order");

/* A C caller can keep and hand on a table. */
const zelAK_clientCallbacksAidl_t* kiro_c_table_passthrough(const zelAK_clientCallbacksAidl_t* table);
const zelAK_clientCallbacksAidl_t* kiro_c_table_passthrough(const zelAK_clientCallbacksAidl_t* table) { return table; }
