// The pairing IPC between two processes against plain binder calls carrying the same payload.
//
//   PairingIpcSend   client message to the server (payload there, status back)
//   PairingIpcEcho   the same, with the server sending the message back from its receive
//                    callback through corvelOsal_ipcServerSend (a call nested in the first)
//   PairingRawSend, PairingRawEcho   the same two shapes as hand-written binder calls
//   PairingRawRoundTrip              one binder call with the payload in the request and reply
//
// Info lines are filtered out as on a device with the default log level, so the numbers show
// the layer and not stderr.

#include <android/log.h>
#include <sys/prctl.h>

#include <signal.h>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>

#include "corvel_osal.h"

namespace {

using android::BBinder;
using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;

const String16 kRawServiceName("kiro.bench.corvel.raw");

enum : uint32_t {
    kRawMessage = 3,  // the pairing message layout; echoed when the first payload byte is 1
    kRawRoundTrip = 4,
};

void quietLog() {
    __android_log_set_minimum_priority(ANDROID_LOG_WARN);
}

// Children of the benchmark end with it.
void followParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Same layout as the pairing message: sender binder, 16-bit length in a 4-byte slot, payload.
status_t writeRawMessage(Parcel* parcel, const sp<IBinder>& sender, const void* payload,
                         uint16_t length) {
    const uint8_t slot[2] = {static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(length >> 8)};
    status_t status = parcel->writeStrongBinder(sender);
    if (status == OK) status = parcel->write(slot, sizeof(slot));
    if (status == OK) status = parcel->write(payload, length);
    return status;
}

// Reads a message in place; null when it is malformed.
const uint8_t* readRawMessage(const Parcel& data, sp<IBinder>* sender, uint16_t* length) {
    uint8_t slot[2];
    if (data.readStrongBinder(sender) != OK || data.read(slot, sizeof(slot)) != OK) return nullptr;
    *length = static_cast<uint16_t>(slot[0] | (slot[1] << 8));
    return static_cast<const uint8_t*>(data.readInplace(*length));
}

// The plain-binder peer of the server side.
class RawService : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        sp<IBinder> sender;
        uint16_t length = 0;
        const uint8_t* payload = nullptr;
        if (code == kRawMessage || code == kRawRoundTrip) {
            payload = readRawMessage(data, &sender, &length);
            if (payload == nullptr) return android::BAD_VALUE;
            // Held like the pairing server holds its clients: dropping the last reference to a
            // proxy costs a message to its owner, which would bill the baseline for it.
            if (sender != mSender) mSender = sender;
        }
        int32_t status = 0;
        switch (code) {
        case kRawMessage:
            if (length > 0 && payload[0] == 1) {
                Parcel echo;
                Parcel echoReply;
                writeRawMessage(&echo, this, payload, length);
                if (sender->transact(kRawMessage, echo, &echoReply) != OK) status = -1;
            }
            return reply->write(&status, sizeof(status));
        case kRawRoundTrip:
            return reply->write(payload, length);
        default:
            return BBinder::onTransact(code, data, reply, flags);
        }
    }

private:
    sp<IBinder> mSender;
};

// The plain-binder peer of the client side: takes the echoed message.
class RawSender : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != kRawMessage) return BBinder::onTransact(code, data, reply, flags);
        sp<IBinder> sender;
        uint16_t length = 0;
        const int32_t status = readRawMessage(data, &sender, &length) != nullptr ? 0 : -1;
        if (status == 0) ++received;
        return reply->write(&status, sizeof(status));
    }

public:
    int64_t received = 0;
};

int64_t gClientReceived = 0;

void clientDisconnected(corvelOsal_status_t) {}

void clientReceived(corvelOsal_serializer_t* serializer) {
    ++gClientReceived;
    corvelOsal_serializerDeinit(serializer);
}

void serverConnected(corvelOsal_status_t, uint32_t) {}
void serverDisconnected(corvelOsal_status_t, uint32_t) {}

void serverReceived(uint32_t clientId, corvelOsal_serializer_t* serializer) {
    if (serializer->next_add > 0 && serializer->data[0] == 1) {
        corvelOsal_ipcServerSend(clientId, serializer);
    }
    corvelOsal_serializerDeinit(serializer);
}

// Both servers in children of their own, and this process connected to them. Reuses the
// binder world of the benchmark binary, shared with the other benchmark files.
struct PairingWorld {
    std::unique_ptr<kiro::testing::ChildProcess> pairingServer;
    std::unique_ptr<kiro::testing::ChildProcess> rawServer;
    sp<IBinder> raw;
    sp<RawSender> rawSender = new RawSender();
    bool ready = false;

    PairingWorld() {
        quietLog();
        kiro::testing::BinderSandbox::processWide();
        pairingServer = std::make_unique<kiro::testing::ChildProcess>([] {
            followParent();
            quietLog();
            const corvelOsal_ipcServerCallbacks_t callbacks = {serverConnected,
                                                               serverDisconnected, serverReceived};
            if (corvelOsal_ipcServerInit(callbacks) != 0) return 1;
            android::IPCThreadState::self()->joinThreadPool();
            return 0;
        });
        rawServer = std::make_unique<kiro::testing::ChildProcess>([] {
            followParent();
            const sp<IBinder> service = new RawService();
            android::defaultServiceManager()->addService(kRawServiceName, service);
            android::ProcessState::self()->startThreadPool();
            android::IPCThreadState::self()->joinThreadPool();
            return 0;
        });
        raw = android::defaultServiceManager()->getService(kRawServiceName);
        const corvelOsal_ipcClientCallbacks_t callbacks = {clientDisconnected, clientReceived};
        ready = raw != nullptr && corvelOsal_ipcClientInit(callbacks) == 0 &&
                corvelOsal_ipcClientConnect() == 0;
    }

    static PairingWorld& get() {
        static std::unique_ptr<PairingWorld> world(new PairingWorld());
        return *world;
    }
};

std::vector<uint8_t> payloadOf(const benchmark::State& state, bool echo) {
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5a);
    payload[0] = echo ? 1 : 0;
    return payload;
}

void pairingIpc(benchmark::State& state, bool echo) {
    PairingWorld& world = PairingWorld::get();
    if (!world.ready) {
        state.SkipWithError("the pairing IPC did not connect");
        return;
    }
    const std::vector<uint8_t> payload = payloadOf(state, echo);
    corvelOsal_serializer_t serializer;
    corvelOsal_serializerInit(&serializer);
    corvelOsal_serializerAdd(&serializer, payload.data(), static_cast<uint32_t>(payload.size()));
    const int64_t receivedBefore = gClientReceived;
    for (auto _ : state) {
        if (corvelOsal_ipcClientSend(&serializer) != 0) {
            state.SkipWithError("send failed");
            break;
        }
    }
    corvelOsal_serializerDeinit(&serializer);
    // The echo runs nested in the send, so every one has arrived by now.
    if (echo && gClientReceived - receivedBefore != static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("an echo went missing");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) *
                            (echo ? 2 : 1));
}

void rawMessage(benchmark::State& state, bool echo) {
    PairingWorld& world = PairingWorld::get();
    if (!world.ready) {
        state.SkipWithError("the raw service is missing");
        return;
    }
    const std::vector<uint8_t> payload = payloadOf(state, echo);
    const int64_t receivedBefore = world.rawSender->received;
    for (auto _ : state) {
        Parcel data;
        Parcel reply;
        writeRawMessage(&data, world.rawSender, payload.data(),
                        static_cast<uint16_t>(payload.size()));
        int32_t status = -1;
        if (world.raw->transact(kRawMessage, data, &reply) != OK ||
            reply.read(&status, sizeof(status)) != OK || status != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    if (echo && world.rawSender->received - receivedBefore !=
                        static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("an echo went missing");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) *
                            (echo ? 2 : 1));
}

void BM_PairingIpcSend(benchmark::State& state) {
    pairingIpc(state, false);
}
BENCHMARK(BM_PairingIpcSend)->Arg(1024)->Arg(10240)->UseRealTime();

void BM_PairingRawSend(benchmark::State& state) {
    rawMessage(state, false);
}
BENCHMARK(BM_PairingRawSend)->Arg(1024)->Arg(10240)->UseRealTime();

void BM_PairingIpcEcho(benchmark::State& state) {
    pairingIpc(state, true);
}
BENCHMARK(BM_PairingIpcEcho)->Arg(1024)->Arg(10240)->UseRealTime();

void BM_PairingRawEcho(benchmark::State& state) {
    rawMessage(state, true);
}
BENCHMARK(BM_PairingRawEcho)->Arg(1024)->Arg(10240)->UseRealTime();

void BM_PairingRawRoundTrip(benchmark::State& state) {
    PairingWorld& world = PairingWorld::get();
    if (!world.ready) {
        state.SkipWithError("the raw service is missing");
        return;
    }
    const std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5a);
    for (auto _ : state) {
        Parcel data;
        Parcel reply;
        writeRawMessage(&data, world.rawSender, payload.data(),
                        static_cast<uint16_t>(payload.size()));
        if (world.raw->transact(kRawRoundTrip, data, &reply) != OK ||
            reply.dataSize() < payload.size()) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_PairingRawRoundTrip)->Arg(1024)->Arg(10240)->UseRealTime();

}  // namespace
