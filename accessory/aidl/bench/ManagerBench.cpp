// writeData of a 4 KiB block through TalvaneMobileAccessoryManager to the simulated service in
// another process, beside a plain 4 KiB binder round trip to that same process, so the two
// differ only by what the manager, the proxy and the stub add.
#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <kiro_sim/SimAccessoryControl.h>
#include <kiro_sim/SimAccessoryService.h>

#include <binder/Parcel.h>
#include <binder_testing/BinderSandbox.h>
#include <log/log.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using android::sp;
using talvane::talvanekiro::Accessory;
using talvane::talvanekiro::TalvaneMobileAccessoryManager;

namespace {

constexpr size_t kBlock = 4096;

void ignoreInt(int) {}
void ignoreState(zelAK_aidlAccessoryRef, int, int) {}
void ignoreBytes(zelAK_aidlAccessoryRef, int, zelAK_aidlBytesRef) {}
zelAK_clientCallbacksAidl_t kTable = {ignoreInt, ignoreState, ignoreBytes, ignoreState, ignoreBytes, ignoreState};

// The simulated service in a child process, and a registered manager. Built on first use and
// torn down at exit, so the child never outlives the benchmark run. Neither the journal (which
// would describe every block) nor the data-sent callbacks are what is measured here, so the
// service runs quietly.
class Peer {
public:
    static Peer& get() {
        static std::unique_ptr<Peer> peer(new Peer());
        return *peer;
    }

    std::unique_ptr<kiro::sim::SimAccessoryControl> control;
    sp<TalvaneMobileAccessoryManager> manager;
    bool ready = false;

private:
    Peer() {
        kiro::testing::BinderSandbox::processWide();
        service = std::make_unique<kiro::testing::ChildProcess>(
                kiro::testing::ChildProcess::exec(KIRO_ACCESSORY_SERVICE_PATH, {"--quiet"}));
        control = kiro::sim::SimAccessoryControl::connect();
        manager = new TalvaneMobileAccessoryManager();
        ready = control != nullptr && manager->registerClient(&kTable);
    }

    std::unique_ptr<kiro::testing::ChildProcess> service;
};

void BM_KiroAidlRawRoundTrip4K(benchmark::State& state) {
    Peer& peer = Peer::get();
    if (!peer.ready) {
        state.SkipWithError("simulated accessory service not reachable");
        return;
    }
    sp<android::IBinder> target = peer.control->binder();
    const std::vector<uint8_t> block(kBlock, 0x5a);
    for (auto _ : state) {
        android::Parcel data;
        android::Parcel reply;
        data.writeByteVector(block);
        if (target->transact(kiro::sim::SimAccessoryControl::ECHO, data, &reply) != android::OK) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

void BM_KiroAidlManagerWriteData4K(benchmark::State& state) {
    Peer& peer = Peer::get();
    if (!peer.ready) {
        state.SkipWithError("simulated accessory service not reachable");
        return;
    }
    const Accessory speaker(7, 0, android::String16("a"));
    const std::vector<uint8_t> block(kBlock, 0x5a);
    for (auto _ : state) {
        int tag = peer.manager->writeData(speaker, 0, 0, block, false, false);
        if (tag < 0) {
            state.SkipWithError("writeData failed");
            break;
        }
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

BENCHMARK(BM_KiroAidlRawRoundTrip4K)->UseRealTime();

BENCHMARK(BM_KiroAidlManagerWriteData4K)->UseRealTime();

}  // namespace
