// Binder between two processes against the raw SOCK_SEQPACKET ping-pong it is built on.
// Run it unpinned and with `taskset -c 0` (both processes on one CPU).
#include <stdio.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>

#include "Interleaved.h"
#include "ProcessPeer.h"

namespace {

using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;

const String16 kDescriptor("kiro.bench.IEcho");

enum : uint32_t {
    kPing = IBinder::FIRST_CALL_TRANSACTION,
    kTake,
    kOneway,
    kFlush,
};

// The benchmark service: answers with nothing, counts one-way calls, and on kFlush waits
// until it has seen as many as the caller sent.
class EchoService : public android::BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        switch (code) {
            case kPing:
                return data.enforceInterface(kDescriptor) ? OK : android::PERMISSION_DENIED;
            case kTake: {
                // The payload is looked at where it arrived, as the raw server leaves it in its
                // receive buffer: the rows then compare the transports, not a copy.
                if (!data.enforceInterface(kDescriptor)) return android::PERMISSION_DENIED;
                const int32_t size = data.readInt32();
                const auto* payload = static_cast<const uint8_t*>(
                        data.readInplace(static_cast<size_t>(std::max(size, 0))));
                return payload != nullptr && payload[size - 1] == 0x5a ? OK : android::BAD_VALUE;
            }
            case kOneway: {
                std::lock_guard<std::mutex> lock(mLock);
                ++mOneways;
                if (mOneways >= mWanted) mReached.notify_all();
                return OK;
            }
            case kFlush: {
                const int64_t wanted = data.readInt64();
                std::unique_lock<std::mutex> lock(mLock);
                mWanted = wanted;
                mReached.wait(lock, [&] { return mOneways >= mWanted; });
                return reply->writeInt64(mOneways);
            }
            default:
                return BBinder::onTransact(code, data, reply, flags);
        }
    }

private:
    std::mutex mLock;
    std::condition_variable mReached;
    int64_t mOneways = 0;
    int64_t mWanted = INT64_MAX;
};

// The binder world of this file's benchmarks, made on first use: a sandbox, a service
// manager, and the service in a child process.
struct BinderPeer {
    kiro::testing::BinderSandbox& sandbox = kiro::testing::BinderSandbox::processWide();
    kiro::testing::ChildProcess server{[] {
        kiro::bench::pinServerIfAsked();
        sp<IBinder> service = new EchoService();
        android::defaultServiceManager()->addService(String16("kiro.bench"), service);
        android::ProcessState::self()->startThreadPool();
        android::IPCThreadState::self()->joinThreadPool();
        return 0;
    }};
    sp<IBinder> service = android::defaultServiceManager()->getService(String16("kiro.bench"));
    int64_t onewaysSent = 0;

    static BinderPeer& get() { return kiro::bench::processPeer<BinderPeer>(); }
};

// The baseline: a child that answers each datagram with four bytes.
struct RawPeer {
    int fds[2] = {-1, -1};
    std::unique_ptr<kiro::testing::ChildProcess> server;

    RawPeer() {
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
        const int size = 1 << 20;
        for (int fd : fds) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        const int serverFd = fds[1];
        server = std::make_unique<kiro::testing::ChildProcess>([serverFd] {
            kiro::bench::pinServerIfAsked();
            // The kernel's copy into a buffer that starts at the very beginning of a heap
            // block ran at a third of its speed here (a 64 KiB datagram: 70 µs, against
            // 21 µs a few bytes further on), which made the floor look higher than it is.
            std::vector<uint8_t> buffer(256 * 1024 + 8192);
            const auto base = reinterpret_cast<uintptr_t>(buffer.data());
            uint8_t* const start = reinterpret_cast<uint8_t*>(((base + 4095) & ~uintptr_t{4095}) + 64);
            const uint32_t answer = 0;
            for (;;) {
                ssize_t n = recv(serverFd, start, 256 * 1024, 0);
                if (n <= 0) return 0;
                if (send(serverFd, &answer, sizeof(answer), MSG_NOSIGNAL) < 0) return 0;
            }
        });
        close(fds[1]);
    }

    ~RawPeer() { close(fds[0]); }

    static RawPeer& get() { return kiro::bench::processPeer<RawPeer>(); }
};

void BM_BinderPing(benchmark::State& state) {
    sp<IBinder> service = BinderPeer::get().service;
    for (auto _ : state) {
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(kDescriptor);
        if (service->transact(kPing, data, &reply) != OK) {
            state.SkipWithError("ping failed");
            break;
        }
    }
}
BENCHMARK(BM_BinderPing)->UseRealTime();

void BM_BinderRoundTrip(benchmark::State& state) {
    sp<IBinder> service = BinderPeer::get().service;
    const std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5a);
    for (auto _ : state) {
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(kDescriptor);
        data.writeByteVector(payload);
        if (service->transact(kTake, data, &reply) != OK) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BinderRoundTrip)->Arg(4096)->Arg(65536)->UseRealTime();

void BM_BinderOneway(benchmark::State& state) {
    BinderPeer& peer = BinderPeer::get();
    for (auto _ : state) {
        Parcel data;
        data.writeInt32(1);
        if (peer.service->transact(kOneway, data, nullptr, IBinder::FLAG_ONEWAY) != OK) {
            state.SkipWithError("one-way call failed");
            break;
        }
        ++peer.onewaysSent;
    }
    // Counted only once the service has run every call sent.
    Parcel data;
    Parcel reply;
    data.writeInt64(peer.onewaysSent);
    peer.service->transact(kFlush, data, &reply);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BinderOneway)->UseRealTime();

void BM_RawPingPong(benchmark::State& state) {
    const int fd = RawPeer::get().fds[0];
    const std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5a);
    uint32_t answer;
    for (auto _ : state) {
        if (send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) < 0 ||
            recv(fd, &answer, sizeof(answer), 0) <= 0) {
            state.SkipWithError("raw ping-pong failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RawPingPong)->Arg(4)->Arg(4096)->Arg(65536)->UseRealTime();

// ---- binder and raw in one loop ----
//
// The same exchanges as the rows above, binder and raw in alternating blocks of 64 calls:
// /4 is the ping against a 4-byte datagram, the others a payload of that size each way.

bool binderExchange(const sp<IBinder>& service, const std::vector<uint8_t>& payload) {
    Parcel data;
    Parcel reply;
    data.writeInterfaceToken(kDescriptor);
    if (payload.size() <= 4) return service->transact(kPing, data, &reply) == OK;
    data.writeByteVector(payload);
    return service->transact(kTake, data, &reply) == OK;
}

bool rawExchange(int fd, const std::vector<uint8_t>& payload) {
    uint32_t answer;
    return send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) >= 0 &&
           recv(fd, &answer, sizeof(answer), 0) > 0;
}

void BM_BinderVsRaw(benchmark::State& state) {
    sp<IBinder> service = BinderPeer::get().service;
    const int fd = RawPeer::get().fds[0];
    const std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5a);
    kiro::bench::runInterleaved(
            state, 64, "binder_us", "raw_us", [&] { return binderExchange(service, payload); },
            [&] { return rawExchange(fd, payload); });
}
BENCHMARK(BM_BinderVsRaw)->Arg(4)->Arg(4096)->Arg(65536)->UseManualTime();

// ---- many clients at once ----
//
// N client processes call one service as fast as they can, all starting together; beside
// them, N raw ping-pong pairs. Each row reports the calls per second of all clients
// together, the 99th-percentile latency of one call, and (binder) the most threads the
// service process had during the run.

// Calls each client makes: enough samples for the percentile at every N.
int callsPerClient(int clients) { return std::max(200, 8000 / clients); }

// Shared between the run's processes (mapped before the fork).
struct ScaleBoard {
    std::atomic<int> ready{0};
    std::atomic<int> go{0};
    std::atomic<int> failed{0};
    std::atomic<int64_t> lastEndNs{0};
    float latencyUs[1];  // clients * callsPerClient(clients) entries
};

int64_t nowNs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int threadsOf(pid_t pid) {
    FILE* status = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) return 0;
    char line[256];
    int threads = 0;
    while (fgets(line, sizeof(line), status) != nullptr) {
        if (sscanf(line, "Threads: %d", &threads) == 1) break;
    }
    fclose(status);
    return threads;
}

class ScaleRun {
public:
    explicit ScaleRun(int clients) : mClients(clients), mCalls(callsPerClient(clients)) {
        mSize = sizeof(ScaleBoard) + sizeof(float) * static_cast<size_t>(clients) * mCalls;
        void* memory = mmap(nullptr, mSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                            -1, 0);
        mBoard = memory == MAP_FAILED ? nullptr : new (memory) ScaleBoard();
    }
    ~ScaleRun() {
        if (mBoard != nullptr) munmap(mBoard, mSize);
    }
    bool ok() const { return mBoard != nullptr; }

    // Runs in client `index`: `call` makes one call, false on failure.
    int client(int index, const std::function<bool()>& call) {
        if (!call()) {  // the first call opens the connections
            mBoard->failed.fetch_add(1);
            return 1;
        }
        mBoard->ready.fetch_add(1);
        while (mBoard->go.load() == 0) sched_yield();
        float* out = &mBoard->latencyUs[static_cast<size_t>(index) * mCalls];
        for (int i = 0; i < mCalls; ++i) {
            const int64_t start = nowNs();
            if (!call()) {
                mBoard->failed.fetch_add(1);
                return 1;
            }
            out[i] = static_cast<float>(nowNs() - start) / 1000.0f;
        }
        const int64_t end = nowNs();
        int64_t last = mBoard->lastEndNs.load();
        while (end > last && !mBoard->lastEndNs.compare_exchange_weak(last, end)) {
        }
        return 0;
    }

    // Starts the clients once all are ready and reports the run; `watched` is sampled for
    // its thread count while the clients run (0: none).
    void report(benchmark::State& state, std::vector<std::unique_ptr<kiro::testing::ChildProcess>>& kids,
                pid_t watched) {
        while (mBoard->ready.load() + mBoard->failed.load() < mClients) sched_yield();
        const int64_t start = nowNs();
        mBoard->go.store(1);
        int threads = 0;
        bool running = true;
        while (running) {
            if (watched > 0) threads = std::max(threads, threadsOf(watched));
            running = false;
            for (auto& kid : kids) running = running || !kid->exited();
            if (running) usleep(500);
        }
        int failures = 0;
        for (auto& kid : kids) failures += kid->wait() != 0;
        if (failures > 0) {
            state.SkipWithError("a client failed");
            return;
        }
        const double seconds = static_cast<double>(mBoard->lastEndNs.load() - start) / 1e9;
        state.SetIterationTime(seconds);
        const size_t total = static_cast<size_t>(mClients) * mCalls;
        std::vector<float> all(mBoard->latencyUs, mBoard->latencyUs + total);
        std::nth_element(all.begin(), all.begin() + total * 99 / 100, all.end());
        state.counters["calls_per_s"] = static_cast<double>(total) / seconds;
        state.counters["p99_us"] = all[total * 99 / 100];
        if (watched > 0) state.counters["service_threads"] = threads;
    }

private:
    const int mClients;
    const int mCalls;
    size_t mSize = 0;
    ScaleBoard* mBoard = nullptr;
};

void BM_BinderScale(benchmark::State& state) {
    BinderPeer& peer = BinderPeer::get();
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ScaleRun run(clients);
        if (!run.ok()) {
            state.SkipWithError("no shared memory");
            break;
        }
        std::vector<std::unique_ptr<kiro::testing::ChildProcess>> kids;
        for (int i = 0; i < clients; ++i) {
            kids.emplace_back(new kiro::testing::ChildProcess([&run, i] {
                sp<IBinder> service =
                        android::defaultServiceManager()->getService(String16("kiro.bench"));
                if (service == nullptr) return 2;
                return run.client(i, [&] {
                    Parcel data;
                    Parcel reply;
                    data.writeInterfaceToken(kDescriptor);
                    return service->transact(kPing, data, &reply) == OK;
                });
            }));
        }
        run.report(state, kids, peer.server.pid());
    }
}
BENCHMARK(BM_BinderScale)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime();

void BM_RawScale(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ScaleRun run(clients);
        if (!run.ok()) {
            state.SkipWithError("no shared memory");
            break;
        }
        std::vector<std::unique_ptr<kiro::testing::ChildProcess>> servers;
        std::vector<std::unique_ptr<kiro::testing::ChildProcess>> kids;
        for (int i = 0; i < clients; ++i) {
            int fds[2];
            if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
                state.SkipWithError("socketpair failed");
                return;
            }
            const int serverFd = fds[1];
            const int clientFd = fds[0];
            servers.emplace_back(new kiro::testing::ChildProcess([serverFd, clientFd] {
                close(clientFd);
                uint8_t buffer[256];
                for (;;) {
                    ssize_t n = recv(serverFd, buffer, sizeof(buffer), 0);
                    if (n <= 0) return 0;
                    if (send(serverFd, buffer, 4, MSG_NOSIGNAL) < 0) return 0;
                }
            }));
            kids.emplace_back(new kiro::testing::ChildProcess([&run, i, serverFd, clientFd] {
                close(serverFd);
                return run.client(i, [clientFd] {
                    uint32_t word = 0;
                    return send(clientFd, &word, sizeof(word), MSG_NOSIGNAL) == 4 &&
                           recv(clientFd, &word, sizeof(word), 0) == 4;
                });
            }));
            close(serverFd);
            close(clientFd);
        }
        run.report(state, kids, 0);
    }
}
BENCHMARK(BM_RawScale)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime();

}  // namespace
