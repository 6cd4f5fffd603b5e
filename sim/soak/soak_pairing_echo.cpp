// soak_pairing_echo: a pairing IPC server (lib_corvel_osal's server half) that sends every
// message straight back to its sender, from inside the receive callback, and checks that each
// client's messages arrive once and in order. It registers the pairing service's fixed name, so
// it runs beside its own service manager, apart from corvel_service. See SoakReport.h for what
// it prints: a fault for every message lost, doubled or out of order.
#include "corvel_osal.h"

#include <map>
#include <mutex>

#include "PairingMessage.h"
#include "SoakReport.h"

namespace {

struct Peer {
    uint64_t token = 0;
    uint32_t session = 0;
    uint32_t lastSeq = 0;
};

std::mutex gLock;
std::map<uint32_t, Peer> gPeers; // by client id, while the client lives
soak::Report* gReport = nullptr;

void onConnect(corvelOsal_status_t, uint32_t clientId) {
    std::lock_guard<std::mutex> guard(gLock);
    gPeers[clientId] = Peer();
}

void onDisconnect(corvelOsal_status_t, uint32_t clientId) {
    std::lock_guard<std::mutex> guard(gLock);
    gPeers.erase(clientId);
}

// Checks the message against what this client sent before; false when it must not be echoed.
bool admit(uint32_t clientId, const soak::PairingMessage& m) {
    std::lock_guard<std::mutex> guard(gLock);
    auto found = gPeers.find(clientId);
    if (found == gPeers.end()) {
        gReport->fault("pairing-message from client %u that never connected", clientId);
        return false;
    }
    Peer& peer = found->second;
    if (peer.token == 0) {
        peer.token = m.token;
        peer.session = m.session;
    } else if (peer.token != m.token || peer.session != m.session) {
        gReport->fault("pairing-mixed client %u sent as %016llx session %u", clientId,
                       static_cast<unsigned long long>(m.token), m.session);
        return false;
    }
    if (m.seq <= peer.lastSeq) {
        gReport->fault("pairing-doubled message %u after %u", m.seq, peer.lastSeq);
        return false;
    }
    if (m.seq != peer.lastSeq + 1)
        gReport->fault("pairing-lost messages %u to %u", peer.lastSeq + 1, m.seq - 1);
    peer.lastSeq = m.seq;
    return true;
}

void onReceive(uint32_t clientId, corvelOsal_serializer_t* serializer) {
    soak::PairingMessage m;
    if (!m.parse(serializer)) {
        gReport->fault("pairing-garbled message from client %u", clientId);
    } else if (admit(clientId, m)) {
        corvelOsal_status_t status = corvelOsal_ipcServerSend(clientId, serializer);
        if (status == CORVEL_OSAL_OK) {
            gReport->ok();
        } else {
            gReport->fail("echo", "status=%d", status);
        }
    }
    corvelOsal_serializerDeinit(serializer);
}

} // namespace

int main() {
    soak::Report report;
    gReport = &report;
    corvelOsal_status_t status = corvelOsal_ipcServerInit({onConnect, onDisconnect, onReceive});
    if (status != CORVEL_OSAL_OK) {
        std::fprintf(stderr, "soak_pairing_echo: ipcServerInit failed: %d\n", status);
        return 1;
    }
    while (!soak::stopping()) soak::pause(100);
    return 0;
}
