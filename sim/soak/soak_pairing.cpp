// soak_pairing: a client of the pairing IPC (lib_corvel_osal) that sends numbered messages
// without pause. With --echo its server sends each one back (soak_pairing_echo), and every echo
// must arrive once, in order, while both ends live; without it, the server is corvel_service,
// which takes messages and never answers. When the server dies the client is gone (the layer's
// rule), so this one initialises and connects again. See SoakReport.h for what it prints.
//
// Usage: soak_pairing [--echo]
#include "corvel_osal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "PairingMessage.h"
#include "SoakReport.h"

namespace {

using namespace std::chrono_literals;

// The echo comes inside our own send when the server answers at once; the bound only turns a
// lost one into a finding instead of a hang.
constexpr auto kEchoTimeout = 5s;
// After a missing echo, how long a death notice of the server may still take to arrive.
constexpr auto kDeathGrace = 2s;

// Filled by the IPC callbacks on binder threads.
struct Link {
    std::mutex lock;
    std::condition_variable changed;
    bool serverGone = false;
    uint32_t session = 0;
    uint32_t lastEcho = 0;
    soak::Report* report = nullptr;
    uint64_t token = 0;
};

Link gLink;

void onServerGone(corvelOsal_status_t) {
    {
        std::lock_guard<std::mutex> guard(gLink.lock);
        gLink.serverGone = true;
    }
    gLink.changed.notify_all();
}

void onMessage(corvelOsal_serializer_t* serializer) {
    soak::PairingMessage m;
    bool parsed = m.parse(serializer);
    corvelOsal_serializerDeinit(serializer);
    std::lock_guard<std::mutex> guard(gLink.lock);
    if (!parsed) {
        gLink.report->fault("pairing-garbled echo");
    } else if (m.token != gLink.token || m.session != gLink.session) {
        gLink.report->fault("pairing-misdirected echo of %016llx session %u, ours is session %u",
                            static_cast<unsigned long long>(m.token), m.session, gLink.session);
    } else if (m.seq <= gLink.lastEcho) {
        gLink.report->fault("pairing-doubled echo %u after %u", m.seq, gLink.lastEcho);
    } else if (m.seq != gLink.lastEcho + 1) {
        gLink.report->fault("pairing-out-of-order echo %u after %u", m.seq, gLink.lastEcho);
        gLink.lastEcho = m.seq;
    } else {
        gLink.lastEcho = m.seq;
    }
    gLink.changed.notify_all();
}

class Client {
public:
    explicit Client(bool echo) : mEcho(echo) {
        std::random_device random;
        gLink.token = (static_cast<uint64_t>(random()) << 32) | random();
        gLink.report = &mReport;
    }

    void run() {
        while (!soak::stopping()) {
            if (!mConnected && !connect()) continue;
            send();
        }
    }

private:
    bool connect() {
        if (!mInstance) {
            // The layer destroys its client just after disconnect_cb returns: until then a new
            // one is refused with -26, which a retry outlives.
            corvelOsal_status_t status = corvelOsal_ipcClientInit({onServerGone, onMessage});
            if (status == CORVEL_OSAL_ERR_ALREADY_INITIALIZED && mRefusals++ < 100) {
                soak::pause(10);
                return false;
            }
            if (status != CORVEL_OSAL_OK) return failed("init", status);
            mInstance = true;
            mRefusals = 0;
        }
        {
            std::lock_guard<std::mutex> guard(gLink.lock);
            gLink.serverGone = false;
            ++gLink.session;
            gLink.lastEcho = 0;
        }
        // A failed connect leaves the client in place for the next attempt.
        corvelOsal_status_t status = corvelOsal_ipcClientConnect();
        if (status != CORVEL_OSAL_OK) return failed("connect", status);
        mConnected = true;
        mSeq = 0;
        mReport.ok();
        return true;
    }

    void send() {
        soak::PairingMessage m;
        m.token = gLink.token;
        {
            std::lock_guard<std::mutex> guard(gLink.lock);
            m.session = gLink.session;
            if (gLink.serverGone) {
                // The layer dropped its client with the server.
                mConnected = false;
                mInstance = false;
                mReport.lost("server");
                return;
            }
        }
        m.seq = ++mSeq;
        std::string text = m.text();
        corvelOsal_serializer_t serializer;
        corvelOsal_serializerInit(&serializer);
        corvelOsal_status_t status =
                corvelOsal_serializerAdd(&serializer, text.data(), static_cast<uint32_t>(text.size()));
        if (status == CORVEL_OSAL_OK) status = corvelOsal_ipcClientSend(&serializer);
        corvelOsal_serializerDeinit(&serializer);
        if (status != CORVEL_OSAL_OK) {
            // A dead server is noticed on the next round; a live one gets the next message.
            failed("send", status);
            return;
        }
        if (mEcho && !awaitEcho(m.seq)) return;
        mReport.ok();
    }

    bool awaitEcho(uint32_t seq) {
        std::unique_lock<std::mutex> lock(gLink.lock);
        if (gLink.changed.wait_for(lock, kEchoTimeout,
                                   [&] { return gLink.lastEcho >= seq || gLink.serverGone; }) &&
            gLink.lastEcho >= seq)
            return true;
        // A server that died with the message is a loss the window covers; one that lives on
        // lost it.
        bool gone = gLink.changed.wait_for(lock, kDeathGrace, [] { return gLink.serverGone; });
        if (!gone) {
            mReport.fault("pairing-lost echo %u (last echo %u)", seq, gLink.lastEcho);
            gLink.lastEcho = seq;
        }
        lock.unlock();
        failed("echo", -1);
        return false;
    }

    bool failed(const char* what, int status) {
        if (soak::stopping()) return false;
        mReport.fail(what, "status=%d", status);
        soak::pause(50);
        return false;
    }

    soak::Report mReport;
    bool mEcho;
    bool mInstance = false;  // the layer holds a client of ours
    bool mConnected = false;
    int mRefusals = 0;
    uint32_t mSeq = 0;
};

} // namespace

int main(int argc, char** argv) {
    bool echo = argc == 2 && std::strcmp(argv[1], "--echo") == 0;
    if (argc > 2 || (argc == 2 && !echo)) {
        std::fprintf(stderr, "usage: %s [--echo]\n", argv[0]);
        return 2;
    }
    Client client(echo);
    client.run();
    return 0;
}
