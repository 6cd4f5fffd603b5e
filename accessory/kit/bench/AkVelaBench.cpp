// The road of one request through the accessory kit: zelAK_client_sendData of a 4 KiB block to
// the simulated service in another process, until the application's data-sent callback has run,
// beside a plain 4 KiB binder round trip to that same process.
#include <ak/zelAK_client.h>

#include <kiro_sim/SimAccessoryControl.h>
#include <kiro_sim/SimAccessoryService.h>

#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>

#include <benchmark/benchmark.h>

#include "Interleaved.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" void akvela_testing_setTimings(uint32_t recoveryPeriodMs, uint32_t settleMs);

namespace {

constexpr size_t kBlock = 4096;
constexpr uint16_t kSpeaker = 7;  // connected in the simulated service's default set

int serveWithoutJournal() {
    kiro::bench::pinServerIfAsked();
    // The journal would describe every block; the data-sent callbacks are what is measured.
    kiro::sim::SimConfig config = kiro::sim::SimConfig::defaults();
    config.journal = false;
    return kiro::sim::runSimAccessoryService(std::move(config));
}

// Context switches of every thread of `pid` so far, voluntary or not. On one CPU the road costs
// mostly in how often the CPU changes hands, and that count, unlike a time, does not move with
// the load of the machine; it says which order the threads ran in.
uint64_t switchesOf(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return 0;
    uint64_t total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        FILE* status = std::fopen((tasks + "/" + entry->d_name + "/status").c_str(), "r");
        if (status == nullptr) continue;
        char line[128];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned long long n = 0;
            if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1 ||
                std::sscanf(line, "nonvoluntary_ctxt_switches: %llu", &n) == 1)
                total += n;
        }
        std::fclose(status);
    }
    closedir(dir);
    return total;
}

// The switches of both sides over a benchmark's loop, per call, as counters.
class SwitchCount {
public:
    explicit SwitchCount(pid_t service)
        : mService(service), mClientStart(switchesOf(getpid())), mServiceStart(switchesOf(service)) {}
    void report(benchmark::State& state) const {
        const double calls = static_cast<double>(state.iterations());
        if (calls == 0) return;
        state.counters["client_switches"] = static_cast<double>(switchesOf(getpid()) - mClientStart) / calls;
        state.counters["service_switches"] = static_cast<double>(switchesOf(mService) - mServiceStart) / calls;
    }

private:
    const pid_t mService;
    const uint64_t mClientStart;
    const uint64_t mServiceStart;
};

// The service in a child process of its own sandbox and one kit client, made on first use and
// torn down at exit so the child never outlives the run.
class World {
public:
    static World& get() {
        static std::unique_ptr<World> world(new World());
        return *world;
    }
    ~World() {
        if (client != nullptr) zelAK_client_deinit(client);
    }

    // The application's side counts data-sent callbacks. The sender polls the count, yielding
    // its CPU, so the figure is the kit's road and not the wake-up of a sleeping application
    // thread (which would add one more cross-CPU wake to every request).
    void sent() { mSent.fetch_add(1, std::memory_order_release); }
    bool waitSent(uint64_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mSent.load(std::memory_order_acquire) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
    uint64_t sentSoFar() { return mSent.load(std::memory_order_acquire); }

    pid_t servicePid() const { return service != nullptr ? service->pid() : -1; }

    std::unique_ptr<kiro::sim::SimAccessoryControl> control;
    zelAK_client_t* client = nullptr;
    zelAK_peer_t* speaker = nullptr;

private:
    World() {
        akvela_testing_setTimings(0, 0);
        android::ProcessState::self()->startThreadPool();
        service = std::make_unique<kiro::testing::ChildProcess>(serveWithoutJournal);
        control = kiro::sim::SimAccessoryControl::connect();
        if (control == nullptr) return;
        zelAK_clientCallbacks_t callbacks{};
        callbacks.dataSent = [](zelAK_client_t*, void* user, int, int) {
            static_cast<World*>(user)->sent();
        };
        client = zelAK_client_init(&callbacks, this);
        zelAK_peer_t* peers[8] = {};
        uint8_t n = client != nullptr ? zelAK_client_getPeers(client, peers, 8) : 0;
        for (uint8_t i = 0; i < n; ++i) {
            uint16_t id = 0;
            if (zelAK_getPeerId(peers[i], &id) == 0 && id == kSpeaker) speaker = peers[i];
        }
    }

    kiro::testing::BinderSandbox& sandbox = kiro::testing::BinderSandbox::processWide();
    std::unique_ptr<kiro::testing::ChildProcess> service;
    std::atomic<uint64_t> mSent{0};
};

void BM_AkVelaRawRoundTrip4K(benchmark::State& state) {
    World& world = World::get();
    if (world.control == nullptr) {
        state.SkipWithError("simulated accessory service not reachable");
        return;
    }
    android::sp<android::IBinder> target = world.control->binder();
    const std::vector<uint8_t> block(kBlock, 0x5a);
    const SwitchCount switches(world.servicePid());
    for (auto _ : state) {
        android::Parcel data;
        android::Parcel reply;
        data.writeByteVector(block);
        if (target->transact(kiro::sim::SimAccessoryControl::ECHO, data, &reply) != android::OK) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    switches.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

void BM_AkVelaSendDataUntilSent4K(benchmark::State& state) {
    World& world = World::get();
    if (world.speaker == nullptr) {
        state.SkipWithError("no kit client with a connected accessory");
        return;
    }
    std::vector<uint8_t> block(kBlock, 0x5a);
    zelAK_data_t data{};
    data.peer = world.speaker;
    data.length = kBlock;
    data.bytes = block.data();
    int context = 0;
    const SwitchCount switches(world.servicePid());
    for (auto _ : state) {
        uint64_t wanted = world.sentSoFar() + 1;
        if (zelAK_client_sendData(world.client, &data, ++context) != 0) {
            state.SkipWithError("zelAK_client_sendData failed");
            break;
        }
        if (!world.waitSent(wanted)) {
            // The accessory manager keeps one client per process: when another benchmark of
            // this run registered first, the callbacks go to it. Run this group on its own.
            state.SkipWithError("the data-sent callback never came (run alone: "
                                "--benchmark_filter=AkVela)");
            break;
        }
    }
    switches.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

// The road and the round trip in alternating blocks of one loop, with their ratio.
void BM_AkVelaRoadVsRoundTrip4K(benchmark::State& state) {
    World& world = World::get();
    if (world.speaker == nullptr || world.control == nullptr) {
        state.SkipWithError("no kit client with a connected accessory");
        return;
    }
    android::sp<android::IBinder> target = world.control->binder();
    std::vector<uint8_t> block(kBlock, 0x5a);
    zelAK_data_t data{};
    data.peer = world.speaker;
    data.length = kBlock;
    data.bytes = block.data();
    int context = 0;
    kiro::bench::runInterleaved(
            state, 64, "road_us", "round_trip_us",
            [&] {
                const uint64_t wanted = world.sentSoFar() + 1;
                return zelAK_client_sendData(world.client, &data, ++context) == 0 &&
                       world.waitSent(wanted);
            },
            [&] {
                android::Parcel request;
                android::Parcel reply;
                request.writeByteVector(block);
                return target->transact(kiro::sim::SimAccessoryControl::ECHO, request, &reply) ==
                       android::OK;
            });
}

BENCHMARK(BM_AkVelaRawRoundTrip4K)->UseRealTime();
BENCHMARK(BM_AkVelaSendDataUntilSent4K)->UseRealTime();
BENCHMARK(BM_AkVelaRoadVsRoundTrip4K)->UseManualTime();

} // namespace
