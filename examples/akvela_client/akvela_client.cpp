// akvela_client: a native application of the accessory kit (libak-vela). It lists the
// accessories the accessory service reports, connects one, sends it a data block and a custom
// command, reads its firmware information, and then rides out a restart of the service.
//
// Usage: akvela_client [--no-restart]
//
// One line per step on stdout. Before the restart it prints
//     restart: waiting for the accessory service to restart
// and then waits, with a deadline, for the service to go away and come back: whoever runs the
// sample kills the service and starts a new one once that line appears. --no-restart ends the
// run before that step. Exits 0 when every step worked; otherwise names the failing step on
// stderr and exits 1. Every wait for an event has a deadline, so the sample never hangs.
//
// Only the kit's C interface is used, apart from starting the binder thread pool.
#include <ak/zelAK_client.h>

#include <binder/ProcessState.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Events follow their request within milliseconds; the deadline only guards against a service
// that never answers.
constexpr std::chrono::milliseconds kEventTimeout = 5s;
// From our line to the service's death: whoever restarts the service has to notice the line.
constexpr std::chrono::milliseconds kLossTimeout = 20s;
// The kit looks for the service again every 5 s, and one look may itself wait about 5 s for
// the service manager to list it.
constexpr std::chrono::milliseconds kRecoveryTimeout = 30s;

constexpr int32_t kBlockValue = 1;
constexpr uint16_t kBlockLength = 64;
constexpr int kCommandType = 0x22;
constexpr uint8_t kCommand[] = {'p', 'i', 'n', 'g'};
// Each request carries its own context, so each sent event can be matched to its request.
constexpr int kDataContext = 1001;
constexpr int kCommandContext = 2002;
constexpr int kResumeContext = 3003;

const char* const kRestartLine = "restart: waiting for the accessory service to restart";

enum class Kind { ClientState, PeerState, DataSent, CommandSent, Firmware };

// One callback of the kit, copied out: the records a callback receives live only for the call.
struct Event {
    explicit Event(Kind k) : kind(k) {}

    Kind kind;
    Clock::time_point at;
    int status = 0;
    uint16_t peer = 0;
    int state = 0; // client state or peer state
    int context = 0;
    zelAK_firmwareInfo_t firmware{};
};

// Everything the kit reported, in order. Callbacks run on binder pool threads and on the kit's
// recovery timer thread; the main thread waits here.
class Journal {
public:
    void add(Event event) {
        event.at = Clock::now();
        {
            std::lock_guard<std::mutex> guard(mLock);
            mEvents.push_back(event);
        }
        mChanged.notify_all();
    }

    size_t mark() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents.size();
    }

    // The first event at or after `from` that `accept` takes, with its position in `at`; nothing
    // once the time runs out.
    std::optional<Event> waitFor(size_t from, std::chrono::milliseconds timeout,
                                 const std::function<bool(const Event&)>& accept,
                                 size_t* at = nullptr) {
        std::unique_lock<std::mutex> lock(mLock);
        std::optional<Event> found;
        mChanged.wait_for(lock, timeout, [&] {
            for (size_t i = from; i < mEvents.size(); ++i) {
                if (accept(mEvents[i])) {
                    found = mEvents[i];
                    if (at != nullptr) *at = i;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::vector<Event> between(size_t from, size_t to) const {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<Event> events;
        for (size_t i = from; i < to && i < mEvents.size(); ++i) events.push_back(mEvents[i]);
        return events;
    }

private:
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Event> mEvents;
};

Journal& journalOf(void* user) { return *static_cast<Journal*>(user); }

// A peer reported removed has already left the registry, so the accessors refuse it; its
// record itself stays valid for the duration of the callback.
uint16_t idOf(zelAK_peer_t* peer) {
    uint16_t id = 0;
    if (zelAK_getPeerId(peer, &id) != 0 && peer != nullptr) id = peer->id;
    return id;
}

void onClientState(zelAK_client_t*, void* user, int state) {
    Event e(Kind::ClientState);
    e.state = state;
    journalOf(user).add(e);
}

void onPeerState(zelAK_client_t*, void* user, int status, zelAK_peer_t* peer, int state) {
    Event e(Kind::PeerState);
    e.status = status;
    e.peer = idOf(peer);
    e.state = state;
    journalOf(user).add(e);
}

void onDataSent(zelAK_client_t*, void* user, int status, int context) {
    Event e(Kind::DataSent);
    e.status = status;
    e.context = context;
    journalOf(user).add(e);
}

void onCommandSent(zelAK_client_t*, void* user, zelAK_peer_t* peer, int status, int context) {
    Event e(Kind::CommandSent);
    e.status = status;
    e.peer = idOf(peer);
    e.context = context;
    journalOf(user).add(e);
}

void onFirmware(zelAK_client_t*, void* user, zelAK_peer_t* peer,
                const zelAK_firmwareInfo_t* info) {
    Event e(Kind::Firmware);
    e.peer = idOf(peer);
    e.firmware = *info;
    journalOf(user).add(e);
}

const char* peerStateName(int state) {
    switch (state) {
    case ZELAK_PEER_STATE_REMOVED: return "removed";
    case ZELAK_PEER_STATE_AVAILABLE: return "available";
    case ZELAK_PEER_STATE_DISCONNECTED: return "disconnected";
    case ZELAK_PEER_STATE_CONNECTING: return "connecting";
    case ZELAK_PEER_STATE_CONNECTED: return "connected";
    default: return "unknown";
    }
}

const char* clientStateName(int state) {
    switch (state) {
    case ZELAK_CLIENT_STATE_RECONNECTING: return "reconnecting";
    case ZELAK_CLIENT_STATE_FAILED: return "failed";
    case ZELAK_CLIENT_STATE_READY: return "ready";
    default: return "unknown";
    }
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Text fields of the kit's records are NUL-padded but need not be terminated when full.
std::string text(const char* field, size_t capacity) {
    return std::string(field, strnlen(field, capacity));
}

std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

// What the steps share.
struct Session {
    Journal journal;
    zelAK_client_t* client = nullptr;
    zelAK_peer_t* peer = nullptr; // the accessory we connect; the handle changes on a restart
    uint16_t peerId = 0;
    std::string peerName;
    // Journal positions of the client-state events that reported the loss and the return.
    size_t lossAt = 0;
    size_t readyAt = 0;
    Clock::time_point lostAt;

    ~Session() { zelAK_client_deinit(client); }
};

// A description of the failure, or nothing when the step worked.
using StepResult = std::optional<std::string>;

// The registered handle of the accessory with that id, after listing the peers again.
zelAK_peer_t* findPeer(zelAK_client_t* client, uint16_t id) {
    zelAK_peer_t* peers[32];
    uint8_t n = zelAK_client_getPeers(client, peers, 32);
    for (uint8_t i = 0; i < n; ++i) {
        uint16_t peerId = 0;
        if (zelAK_getPeerId(peers[i], &peerId) == 0 && peerId == id) return peers[i];
    }
    return nullptr;
}

std::string describePeer(zelAK_peer_t* peer) {
    uint16_t id = 0;
    int32_t state = 0;
    char name[ZELAK_PEER_NAME_LEN];
    if (zelAK_getPeerId(peer, &id) != 0 || zelAK_getPeerState(peer, &state) != 0 ||
        zelAK_getPeerName(peer, name) != 0)
        return "(gone)";
    return format("#%u \"%s\" %s", id, name, peerStateName(state));
}

// Sends one block to the session's peer and waits for its data-sent event.
StepResult sendBlock(Session& s, const char* step, int context) {
    uint8_t bytes[kBlockLength];
    for (uint16_t i = 0; i < kBlockLength; ++i) bytes[i] = static_cast<uint8_t>(i);
    zelAK_data_t data{};
    data.peer = s.peer;
    data.blockValue = kBlockValue;
    data.length = kBlockLength;
    data.bytes = bytes;

    size_t from = s.journal.mark();
    int rc = zelAK_client_sendData(s.client, &data, context);
    if (rc != ZELAK_RESULT_OK) return format("zelAK_client_sendData gave %d", rc);
    std::optional<Event> sent = s.journal.waitFor(from, kEventTimeout, [](const Event& e) {
        return e.kind == Kind::DataSent;
    });
    if (!sent) return std::string("no data-sent event");
    if (sent->status != 0) return format("data-sent event with status %d", sent->status);
    if (sent->context != context)
        return format("data-sent event with context %d, the block was sent with %d",
                      sent->context, context);
    std::printf("%s: %u-byte block to #%u with context %d; data-sent event: status %d, "
                "context %d\n",
                step, kBlockLength, s.peerId, context, sent->status, sent->context);
    return std::nullopt;
}

StepResult init(Session& s) {
    zelAK_clientCallbacks_t callbacks{};
    callbacks.clientStateChanged = onClientState;
    callbacks.peerStateChanged = onPeerState;
    callbacks.dataSent = onDataSent;
    callbacks.customCommandSent = onCommandSent;
    callbacks.firmwareInformationReceived = onFirmware;
    s.client = zelAK_client_init(&callbacks, &s.journal);
    if (s.client == nullptr)
        return std::string("zelAK_client_init gave no client (is the accessory service running?)");
    std::printf("init: client %s (state %d), data blocks up to %u bytes\n",
                clientStateName(s.client->state), s.client->state, zelAK_client_getMaxTxLen());
    return std::nullopt;
}

StepResult listPeers(Session& s) {
    zelAK_peer_t* peers[32];
    uint8_t n = zelAK_client_getPeers(s.client, peers, 32);
    if (n == 0) return std::string("the service lists no accessories");
    std::vector<std::string> lines;
    for (uint8_t i = 0; i < n; ++i) {
        uint16_t id = 0, limit = 0;
        int32_t state = 0, product = 0;
        char name[ZELAK_PEER_NAME_LEN], serial[ZELAK_PEER_SERIAL_LEN];
        if (zelAK_getPeerId(peers[i], &id) != 0 || zelAK_getPeerState(peers[i], &state) != 0 ||
            zelAK_getPeerName(peers[i], name) != 0 ||
            zelAK_getPeerSerialNumber(peers[i], serial) != 0 ||
            zelAK_getPeerProduct(peers[i], &product) != 0 ||
            zelAK_getPeerTransactionLimit(peers[i], &limit) != 0)
            return format("peer %u of %u is no longer registered", i, n);
        lines.push_back(format("#%u \"%s\" %s product 0x%04x limit %u %s", id, name, serial,
                               static_cast<unsigned>(product), limit, peerStateName(state)));
        // The first accessory the service can reach is the one we talk to.
        if (s.peer == nullptr && state == ZELAK_PEER_STATE_AVAILABLE) {
            s.peer = peers[i];
            s.peerId = id;
            s.peerName = name;
        }
    }
    std::printf("peers: %u listed: %s\n", n, join(lines, "; ").c_str());
    if (s.peer == nullptr) return std::string("no listed accessory is available");
    return std::nullopt;
}

StepResult connect(Session& s) {
    size_t from = s.journal.mark();
    int rc = zelAK_client_connect(s.client, s.peer);
    if (rc != ZELAK_RESULT_OK) return format("zelAK_client_connect gave %d", rc);
    uint16_t id = s.peerId;
    std::optional<Event> connected = s.journal.waitFor(from, kEventTimeout, [id](const Event& e) {
        return e.kind == Kind::PeerState && e.peer == id && e.state == ZELAK_PEER_STATE_CONNECTED;
    });
    if (!connected) return format("no connected event for #%u", id);
    std::printf("connect: #%u \"%s\" %s (peer state %d, status %d)\n", id, s.peerName.c_str(),
                peerStateName(connected->state), connected->state, connected->status);
    return std::nullopt;
}

StepResult sendData(Session& s) { return sendBlock(s, "data", kDataContext); }

StepResult sendCommand(Session& s) {
    size_t from = s.journal.mark();
    int rc = zelAK_client_customCommandSendCommand(s.client, s.peer, kCommandType,
                                                   sizeof kCommand, kCommand, 0, kCommandContext);
    if (rc != ZELAK_RESULT_OK) return format("zelAK_client_customCommandSendCommand gave %d", rc);
    std::optional<Event> sent = s.journal.waitFor(from, kEventTimeout, [](const Event& e) {
        return e.kind == Kind::CommandSent;
    });
    if (!sent) return std::string("no command-sent event");
    if (sent->status != 0) return format("command-sent event with status %d", sent->status);
    if (sent->peer != s.peerId || sent->context != kCommandContext)
        return format("command-sent event for #%u with context %d, the command went to #%u with %d",
                      sent->peer, sent->context, s.peerId, kCommandContext);
    std::printf("command: type 0x%02x, %zu bytes to #%u with context %d; command-sent event: "
                "#%u, status %d, context %d\n",
                kCommandType, sizeof kCommand, s.peerId, kCommandContext, sent->peer,
                sent->status, sent->context);
    return std::nullopt;
}

StepResult readFirmware(Session& s) {
    size_t from = s.journal.mark();
    int rc = zelAK_client_getFirmwareInformation(s.client, s.peer);
    if (rc != ZELAK_RESULT_OK) return format("zelAK_client_getFirmwareInformation gave %d", rc);
    uint16_t id = s.peerId;
    std::optional<Event> got = s.journal.waitFor(from, kEventTimeout, [id](const Event& e) {
        return e.kind == Kind::Firmware && e.peer == id;
    });
    if (!got) return format("no firmware information for #%u", id);
    const zelAK_firmwareInfo_t& info = got->firmware;
    std::vector<std::string> components;
    unsigned count = info.componentCount < ZELAK_FW_MAX_COMPONENTS ? info.componentCount
                                                                   : ZELAK_FW_MAX_COMPONENTS;
    for (unsigned i = 0; i < count; ++i)
        components.push_back(format("%s v%d",
                                    text(info.components[i].name, ZELAK_FW_NAME_LEN).c_str(),
                                    info.components[i].version));
    std::printf("firmware: #%u \"%s\" version %d, locale %s, %u components: %s\n", id,
                text(info.name, ZELAK_FW_NAME_LEN).c_str(), info.version,
                text(info.locale, ZELAK_FW_LOCALE_LEN).c_str(), count,
                join(components, ", ").c_str());
    return std::nullopt;
}

StepResult awaitLoss(Session& s) {
    size_t from = s.journal.mark();
    // Whoever restarts the service watches for this line, so it must leave the buffer now.
    std::printf("%s\n", kRestartLine);
    std::fflush(stdout);
    std::optional<Event> lost = s.journal.waitFor(
            from, kLossTimeout, [](const Event& e) { return e.kind == Kind::ClientState; },
            &s.lossAt);
    if (!lost) return std::string("the accessory service did not go away");
    s.lostAt = lost->at;
    // Our handle went with the registry; a new one comes with the restored peers.
    s.peer = nullptr;
    // Peers dropped for the loss carry their own status; say so where one does not.
    std::vector<std::string> dropped;
    for (const Event& e : s.journal.between(from, s.lossAt)) {
        if (e.kind != Kind::PeerState) continue;
        dropped.push_back(format("#%u %s", e.peer, peerStateName(e.state)));
        if (e.status != ZELAK_PEER_STATUS_SERVICE_LOST)
            dropped.back() += format(" (status %d)", e.status);
    }
    std::printf("loss: peers %s (status %d: service lost); client %s (state %d)\n",
                dropped.empty() ? "(none)" : join(dropped, ", ").c_str(),
                ZELAK_PEER_STATUS_SERVICE_LOST, clientStateName(lost->state), lost->state);
    if (lost->state != ZELAK_CLIENT_STATE_RECONNECTING)
        return format("client state %d instead of reconnecting", lost->state);
    return std::nullopt;
}

StepResult awaitRecovery(Session& s) {
    std::optional<Event> back = s.journal.waitFor(
            s.lossAt + 1, kRecoveryTimeout,
            [](const Event& e) { return e.kind == Kind::ClientState; }, &s.readyAt);
    if (!back) return std::string("the client did not reconnect");
    if (back->state != ZELAK_CLIENT_STATE_READY)
        return format("client %s (state %d) instead of ready", clientStateName(back->state),
                      back->state);
    double seconds = std::chrono::duration<double>(back->at - s.lostAt).count();
    std::printf("recovery: client %s again (state %d), %.1f s after the loss\n",
                clientStateName(back->state), back->state, seconds);
    return std::nullopt;
}

StepResult awaitRestoredPeers(Session& s) {
    uint16_t id = s.peerId;
    size_t restoredAt = 0;
    std::optional<Event> restored = s.journal.waitFor(
            s.readyAt + 1, kEventTimeout,
            [id](const Event& e) {
                return e.kind == Kind::PeerState && e.peer == id &&
                       e.state == ZELAK_PEER_STATE_AVAILABLE;
            },
            &restoredAt);
    if (!restored) return format("#%u was not restored", id);
    std::vector<std::string> reported;
    for (const Event& e : s.journal.between(s.readyAt + 1, restoredAt + 1))
        if (e.kind == Kind::PeerState)
            reported.push_back(format("#%u %s", e.peer, peerStateName(e.state)));

    s.peer = findPeer(s.client, id);
    if (s.peer == nullptr) return format("#%u is not in the registry again", id);
    zelAK_peer_t* peers[32];
    uint8_t n = zelAK_client_getPeers(s.client, peers, 32);
    std::vector<std::string> registry;
    for (uint8_t i = 0; i < n; ++i) registry.push_back(describePeer(peers[i]));
    std::printf("restored: %s; registry: %s\n", join(reported, ", ").c_str(),
                join(registry, "; ").c_str());
    return std::nullopt;
}

// The restored handle works like the first one.
StepResult resume(Session& s) { return sendBlock(s, "resume", kResumeContext); }

struct Step {
    const char* name;
    StepResult (*run)(Session&);
};

constexpr Step kSteps[] = {
    {"init", init},
    {"peers", listPeers},
    {"connect", connect},
    {"data", sendData},
    {"command", sendCommand},
    {"firmware", readFirmware},
    {"restart", awaitLoss},
    {"recovery", awaitRecovery},
    {"restored", awaitRestoredPeers},
    {"resume", resume},
};
constexpr size_t kStepsBeforeRestart = 6;

} // namespace

int main(int argc, char** argv) {
    bool restart = true;
    if (argc == 2 && std::strcmp(argv[1], "--no-restart") == 0) {
        restart = false;
    } else if (argc > 1) {
        std::fprintf(stderr, "usage: %s [--no-restart]\n", argv[0]);
        return 2;
    }
    // The narrative goes to a file or a pipe in the demo; keep it in step with the log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The kit's events arrive as incoming binder calls, which only pool threads serve, and the
    // kit leaves starting the pool to its host.
    android::ProcessState::self()->startThreadPool();

    Session session;
    size_t steps = restart ? sizeof kSteps / sizeof kSteps[0] : kStepsBeforeRestart;
    for (size_t i = 0; i < steps; ++i) {
        StepResult failure = kSteps[i].run(session);
        if (failure) {
            std::fprintf(stderr, "akvela_client: step %s failed: %s\n", kSteps[i].name,
                         failure->c_str());
            return 1;
        }
    }
    std::printf("akvela_client: all %zu steps worked\n", steps);
    return 0;
}
