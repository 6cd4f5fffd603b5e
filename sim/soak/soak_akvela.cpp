// soak_akvela: works the accessory kit (libak-vela) without pause: a data block and a custom
// command to the first available accessory, each with a context of its own that must come back
// in its sent event. When the service goes, it waits for the kit to recover (the kit's own
// timer re-registers it), connects the accessory again and goes on. See SoakReport.h for what
// it prints.
#include <ak/zelAK_client.h>

#include <binder/ProcessState.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>

#include "EventQueue.h"
#include "SoakReport.h"

namespace {

using namespace std::chrono_literals;

// Sent events follow their request within milliseconds; the bound only stops a lost event from
// hanging the loop.
constexpr auto kEventTimeout = 5s;
// The kit retries every 5 s for up to 36 ticks; our own bound is the soak's.
constexpr auto kRecoveryWait = 60s;
constexpr int kCommandType = 0x22;

enum class Kind { ClientState, PeerState, DataSent, CommandSent };

struct Event {
    Kind kind;
    int status;
    uint16_t peer;
    int value; // a state or a context
};

// Callbacks run on binder threads and on the kit's timer thread; the loop waits here.
class Events : public soak::EventQueue<Event> {
public:
    int clientState() { return locked(mClientState); }

private:
    void noted(const Event& event) override {
        if (event.kind == Kind::ClientState) mClientState = event.value;
    }

    int mClientState = ZELAK_CLIENT_STATE_READY;
};

Events& eventsOf(void* user) { return *static_cast<Events*>(user); }

uint16_t idOf(zelAK_peer_t* peer) {
    uint16_t id = 0;
    if (zelAK_getPeerId(peer, &id) != 0 && peer != nullptr) id = peer->id;
    return id;
}

const zelAK_clientCallbacks_t kCallbacks = [] {
    zelAK_clientCallbacks_t c{};
    c.clientStateChanged = [](zelAK_client_t*, void* user, int state) {
        eventsOf(user).add({Kind::ClientState, 0, 0, state});
    };
    c.peerStateChanged = [](zelAK_client_t*, void* user, int status, zelAK_peer_t* peer,
                            int state) {
        eventsOf(user).add({Kind::PeerState, status, idOf(peer), state});
    };
    c.dataSent = [](zelAK_client_t*, void* user, int status, int context) {
        eventsOf(user).add({Kind::DataSent, status, 0, context});
    };
    c.customCommandSent = [](zelAK_client_t*, void* user, zelAK_peer_t* peer, int status,
                             int context) {
        eventsOf(user).add({Kind::CommandSent, status, idOf(peer), context});
    };
    c.firmwareInformationReceived = [](zelAK_client_t*, void*, zelAK_peer_t*,
                                       const zelAK_firmwareInfo_t*) {};
    return c;
}();

class Client {
public:
    ~Client() { zelAK_client_deinit(mClient); }

    void run() {
        while (!soak::stopping()) {
            if (mClient == nullptr && !init()) continue;
            if (mEvents.clientState() != ZELAK_CLIENT_STATE_READY) {
                awaitRecovery();
                continue;
            }
            if (mPeer == nullptr && !connectPeer()) continue;
            if (sendData()) sendCommand();
        }
    }

private:
    bool init() {
        mClient = zelAK_client_init(&kCallbacks, &mEvents);
        if (mClient == nullptr) {
            mReport.fail("init", "no client");
            soak::pause(200);
            return false;
        }
        return true;
    }

    // The kit reported the loss; it re-registers on its own timer and says so with state 3.
    void awaitRecovery() {
        mReport.lost("service");
        mPeer = nullptr;
        bool ready = mEvents.waitFor(kRecoveryWait, [](const Event& e) {
            return e.kind == Kind::ClientState && e.value != ZELAK_CLIENT_STATE_RECONNECTING;
        });
        if (soak::stopping()) return;
        int state = mEvents.clientState();
        if (!ready || state != ZELAK_CLIENT_STATE_READY) {
            // State 2 is final: only a new client can go on.
            mReport.fail("recovery", "client state %d", state);
            zelAK_client_deinit(mClient);
            mClient = nullptr;
        }
    }

    bool connectPeer() {
        zelAK_peer_t* peers[16];
        uint8_t n = zelAK_client_getPeers(mClient, peers, 16);
        zelAK_peer_t* chosen = nullptr;
        int32_t state = 0;
        for (uint8_t i = 0; i < n && chosen == nullptr; ++i) {
            if (zelAK_getPeerState(peers[i], &state) == 0 &&
                (state == ZELAK_PEER_STATE_AVAILABLE || state == ZELAK_PEER_STATE_CONNECTED)) {
                chosen = peers[i];
            }
        }
        if (chosen == nullptr) {
            if (mEvents.clientState() == ZELAK_CLIENT_STATE_READY)
                mReport.fail("peers", "%u listed, none available", n);
            soak::pause(100);
            return false;
        }
        uint16_t id = idOf(chosen);
        if (state != ZELAK_PEER_STATE_CONNECTED) {
            int rc = zelAK_client_connect(mClient, chosen);
            if (rc != ZELAK_RESULT_OK) return failed("connect", rc);
            bool connected = mEvents.waitFor(kEventTimeout, [id](const Event& e) {
                return e.kind == Kind::PeerState && e.peer == id &&
                       e.value == ZELAK_PEER_STATE_CONNECTED;
            });
            if (!connected) return failed("connect", -1);
        }
        mPeer = chosen;
        mPeerId = id;
        mReport.ok();
        return true;
    }

    bool sendData() {
        uint8_t bytes[64];
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i + mContext);
        zelAK_data_t data{};
        data.peer = mPeer;
        data.blockValue = 1;
        data.length = sizeof bytes;
        data.bytes = bytes;
        int context = ++mContext;
        int rc = zelAK_client_sendData(mClient, &data, context);
        if (rc != ZELAK_RESULT_OK) return failed("data", rc);
        return awaitSent(Kind::DataSent, "data", context);
    }

    bool sendCommand() {
        const uint8_t command[] = {'p', 'i', 'n', 'g'};
        int context = ++mContext;
        int rc = zelAK_client_customCommandSendCommand(mClient, mPeer, kCommandType,
                                                       sizeof command, command, 0, context);
        if (rc != ZELAK_RESULT_OK) return failed("command", rc);
        return awaitSent(Kind::CommandSent, "command", context);
    }

    // The sent event of the request with `context`. The event of an earlier request that timed
    // out may still come first; any other context is one the kit doubled, made up or mixed up.
    bool awaitSent(Kind kind, const char* what, int context) {
        int got = 0, status = 0;
        bool lost = false;
        bool seen = mEvents.waitFor(kEventTimeout, [&](const Event& e) {
            // A lost service sends no event any more: stop waiting for one.
            if (e.kind == Kind::ClientState && e.value != ZELAK_CLIENT_STATE_READY) lost = true;
            if (lost) return true;
            if (e.kind != kind) return false;
            if (e.value < context && mTimedOut.erase(e.value) == 1) return false;
            got = e.value;
            status = e.status;
            return true;
        });
        if (!seen || lost) {
            mTimedOut.insert(context);
            return failed(what, lost ? -3 : -1);
        }
        if (got != context) {
            // Contexts are ours and never repeat: any other one was doubled or mixed up. The
            // request's own event is still to come.
            mTimedOut.insert(context);
            mReport.fault("%s-sent event with context %d, the request had %d", what, got, context);
            return failed(what, -2);
        }
        if (status != 0) return failed(what, status);
        mReport.ok();
        return true;
    }

    // After a failure the loop starts over from the peer: a lost service took the handle.
    bool failed(const char* what, int rc) {
        if (soak::stopping()) return false;
        mReport.fail(what, "rc=%d client_state=%d", rc, mEvents.clientState());
        mPeer = nullptr;
        soak::pause(50);
        return false;
    }

    soak::Report mReport;
    Events mEvents;
    zelAK_client_t* mClient = nullptr;
    zelAK_peer_t* mPeer = nullptr;
    uint16_t mPeerId = 0;
    int mContext = 0;
    std::set<int> mTimedOut;
};

} // namespace

int main() {
    // Service callbacks are incoming binder calls; the kit expects its host to start the pool.
    android::ProcessState::self()->startThreadPool();
    Client client;
    client.run();
    return 0;
}
