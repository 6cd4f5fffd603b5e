// Calls made while serving a call: a nested call from one service to another (the common
// case), and a chain that comes back to the service in its middle.
#include <binder/Binder.h>
#include <binder/IBinder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Interleaved.h"
#include "ProcessPeer.h"

namespace {

using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;

enum : uint32_t {
    // int32 hops: with 0 answers; otherwise calls the next service's kRelay(hops - 1).
    kRelay = IBinder::FIRST_CALL_TRANSACTION,
    // binder: the next service, kept, so that the rows measure calls rather than the
    // references a binder in every request would take and give back.
    kSetNext,
};

class RelayService : public android::BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code == kSetNext) {
            std::lock_guard<std::mutex> lock(mLock);
            return data.readStrongBinder(&mNext);
        }
        if (code != kRelay) return BBinder::onTransact(code, data, reply, flags);
        const int32_t hops = data.readInt32();
        if (hops <= 0) return reply->writeInt32(0);
        sp<IBinder> next;
        {
            std::lock_guard<std::mutex> lock(mLock);
            next = mNext;
        }
        if (next == nullptr) return android::NO_INIT;
        Parcel request;
        request.writeInt32(hops - 1);
        Parcel answer;
        const status_t status = next->transact(kRelay, request, &answer);
        if (status != OK) return status;
        return reply->writeInt32(answer.readInt32() + 1);
    }

private:
    std::mutex mLock;
    sp<IBinder> mNext;
};

// Three relay services, each in a process of its own, made on first use.
struct RelayPeers {
    kiro::testing::BinderSandbox& sandbox = kiro::testing::BinderSandbox::processWide();
    std::vector<std::unique_ptr<kiro::testing::ChildProcess>> servers;
    std::vector<sp<IBinder>> services;

    RelayPeers() {
        const char* names[] = {"kiro.bench.relay.a", "kiro.bench.relay.b", "kiro.bench.relay.c"};
        for (const char* name : names) {
            const std::string service = name;
            servers.emplace_back(new kiro::testing::ChildProcess([service] {
                kiro::bench::pinServerIfAsked();
                android::defaultServiceManager()->addService(String16(service.c_str()),
                                                             new RelayService());
                android::ProcessState::self()->startThreadPool();
                android::IPCThreadState::self()->joinThreadPool();
                return 0;
            }));
        }
        for (const char* name : names) {
            services.push_back(android::defaultServiceManager()->getService(String16(name)));
        }
        // A calls B, B calls C, C calls A.
        for (size_t i = 0; i < services.size(); ++i) {
            const sp<IBinder>& next = services[(i + 1) % services.size()];
            if (services[i] == nullptr || next == nullptr) continue;
            Parcel data;
            Parcel reply;
            data.writeStrongBinder(next);
            services[i]->transact(kSetNext, data, &reply);
        }
    }

    static RelayPeers& get() { return kiro::bench::processPeer<RelayPeers>(); }
};

void relay(benchmark::State& state, int32_t hops) {
    RelayPeers& peers = RelayPeers::get();
    for (const sp<IBinder>& service : peers.services) {
        if (service == nullptr) {
            state.SkipWithError("a relay service did not register");
            return;
        }
    }
    for (auto _ : state) {
        Parcel data;
        Parcel reply;
        data.writeInt32(hops);
        if (peers.services[0]->transact(kRelay, data, &reply) != OK) {
            state.SkipWithError("relay failed");
            break;
        }
    }
}

// This process calls A, which calls B while it serves the call.
void BM_ChainNested(benchmark::State& state) { relay(state, 1); }
BENCHMARK(BM_ChainNested)->UseRealTime();

// This process calls A, A calls B, B calls C, and C calls A again, where the thread that
// waits in the chain serves it.
void BM_ChainBackToTheMiddle(benchmark::State& state) { relay(state, 3); }
BENCHMARK(BM_ChainBackToTheMiddle)->UseRealTime();

}  // namespace
