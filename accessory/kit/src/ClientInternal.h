// Shared between the sources of the client, its proxy and the event delivery.
#pragma once

#include <ak/AKClientProxy.h>
#include <ak/zelAK_client.h>

#include <cstdint>

namespace akvela {

// The pause that lets the service settle before registering: 1 s, shortened by tests through
// akvela_testing_setTimings like the 5000 ms recovery period.
void settle();

// Clients between a successful zelAK_client_init and their deinit. Events and recovery touch
// only these, so a report arriving for a client that is gone is dropped instead of reaching
// freed memory. Callers hold the framework mutex.
bool isLiveClient(const zelAK_client_t* client);
bool addLiveClient(zelAK_client_t* client);
void removeLiveClient(zelAK_client_t* client);

// Marks one delivery of events to client's callbacks for its whole length. Made under the
// framework mutex right after the client was found live, so that a deinit that removed the client
// before waits for every delivery that saw it.
class DeliveryMark {
public:
    explicit DeliveryMark(const zelAK_client_t* client);
    ~DeliveryMark();
    DeliveryMark(const DeliveryMark&) = delete;
    DeliveryMark& operator=(const DeliveryMark&) = delete;

private:
    const zelAK_client_t* mClient;
};

// Returns once no event delivery for client is running on another thread: deinit calls it after
// removeLiveClient, so that no callback still uses the client's context when deinit returns. A
// delivery on the calling thread (deinit from inside a callback) is not waited for. Callers do
// not hold the framework mutex.
void waitForDeliveries(const zelAK_client_t* client);

// Writes text as OSLog_Error, OSLog_Info or OSLog_Debug would write OSLog_x("%s", text), cut to
// the same 255 characters. priority is the platform log's.
void logText(int priority, const char* text);

// The client state is read by API calls before they take the framework mutex and written
// from binder and timer threads.
int32_t clientState(const zelAK_client_t* client);
void setClientState(zelAK_client_t* client, int32_t state);

// Pending sends: {application context, tag}; only the low 8 bits of the tag are compared.
struct ContextEntry {
    int32_t context;
    int32_t tag;
};
static_assert(sizeof(ContextEntry) == 8, "context entries are 8 bytes");
void addContext(OSList_t list, int32_t context, int32_t tag);
// Removes the first entry whose tag matches and returns its context; 0 when none matches.
int32_t takeContext(OSList_t list, int32_t tag);

// The client's peer with that id that is not being removed, or null.
zelAK_peer_t* findLivePeer(uint16_t id, const zelAK_client_t* client);
// Unlinks the first peer of client that is not being removed by an event, or null.
zelAK_peer_t* removeFirstLivePeerOf(const zelAK_client_t* client);

// Stops the recovery timer when it runs for client, and waits for a recovery that is already
// concluding on another thread. Callers must not hold the framework mutex.
void stopRecoveryFor(zelAK_client_t* client);

// Clears event delivery to client when the current proxy points at it.
void detachClient(zelAK_client_t* client);

// A service accessory state in the kit's peer states.
int32_t kitPeerState(int serviceState);

} // namespace akvela

#ifdef KIRO_TESTING
// Test hooks, only in the testing build of the library. The first shortens the recovery period (0 keeps it) and sets the settle pause.
// The second replaces the recovery timer's availability check: a lookup of a service that is
// gone waits about five seconds and lookups are serialised, so a test of 36 failed attempts
// would otherwise take three minutes. Null restores the real check.
extern "C" void akvela_testing_setTimings(uint32_t recoveryPeriodMs, uint32_t settleMs);
extern "C" void akvela_testing_setReconnectProbe(int (*probe)(AKClientProxy_t* proxy));
#endif
