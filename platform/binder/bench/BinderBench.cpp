// Binder between two processes against the raw SOCK_SEQPACKET ping-pong it is built on.
// Run it unpinned and with `taskset -c 0` (both processes on one CPU).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>
#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>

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
        sp<IBinder> service = new EchoService();
        android::defaultServiceManager()->addService(String16("kiro.bench"), service);
        android::ProcessState::self()->startThreadPool();
        android::IPCThreadState::self()->joinThreadPool();
        return 0;
    }};
    sp<IBinder> service = android::defaultServiceManager()->getService(String16("kiro.bench"));
    int64_t onewaysSent = 0;

    static BinderPeer& get() {
        static BinderPeer* peer = [] {
            sPeer = new BinderPeer();
            // Stops the processes and removes the socket directory once the run is over.
            atexit([] { delete sPeer; });
            return sPeer;
        }();
        return *peer;
    }
    static BinderPeer* sPeer;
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
            std::vector<uint8_t> buffer(256 * 1024);
            const uint32_t answer = 0;
            for (;;) {
                ssize_t n = recv(serverFd, buffer.data(), buffer.size(), 0);
                if (n <= 0) return 0;
                if (send(serverFd, &answer, sizeof(answer), MSG_NOSIGNAL) < 0) return 0;
            }
        });
        close(fds[1]);
    }

    ~RawPeer() { close(fds[0]); }

    static RawPeer& get() {
        static RawPeer* peer = [] {
            sPeer = new RawPeer();
            atexit([] { delete sPeer; });
            return sPeer;
        }();
        return *peer;
    }
    static RawPeer* sPeer;
};

BinderPeer* BinderPeer::sPeer = nullptr;
RawPeer* RawPeer::sPeer = nullptr;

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

}  // namespace
