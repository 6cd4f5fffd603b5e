// Binder across real processes: each test has its own socket directory and service manager,
// and runs its services in forked children.
#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include <binder/IInterface.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FlatBinder.h"
#include "ParcelCases.h"
#include "StatusMatchers.h"
#include "TestService.h"
#include "Wire.h"

namespace kiro {
namespace testing {
namespace {

using android::BBinder;
using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::wp;
using Clock = std::chrono::steady_clock;

// Polls `condition` until it holds or `limit` passes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

status_t call(const sp<IBinder>& binder, uint32_t code, Parcel* reply,
              const std::function<void(Parcel*)>& fill = nullptr) {
    Parcel data;
    if (fill) fill(&data);
    return binder->transact(code, data, reply);
}

// A sandbox with the test service running in a child process.
class BinderIpc : public ::testing::Test {
protected:
    void startService(const std::string& name = "kiro.test", bool joinPool = false) {
        mServices.emplace_back(new ChildProcess([=] { return runTestService(name, joinPool); }));
        mService = findService(name);
        ASSERT_NE(mService, nullptr) << "the test service did not register";
    }

    BinderSandbox mSandbox;
    std::vector<std::unique_ptr<ChildProcess>> mServices;
    sp<IBinder> mService;
};

TEST_F(BinderIpc, EveryParcelTypeSurvivesATripThroughAnotherProcess) {
    startService();
    sp<IBinder> object = new BBinder();
    const std::vector<ParcelCase> cases = parcelCases(object);
    Parcel data;
    for (const ParcelCase& c : cases) ASSERT_THAT(c.write(&data), IsOk()) << c.name;
    Parcel reply;
    ASSERT_THAT(mService->transact(kEcho, data, &reply), IsOk());
    ASSERT_EQ(reply.dataSize(), data.dataSize());
    for (const ParcelCase& c : cases) EXPECT_TRUE(c.check(reply)) << c.name;
    EXPECT_EQ(reply.dataAvail(), 0u);
}

// A reply parcel passed to call after call holds what the last reply carried and nothing of
// the ones before, whether that reply had bytes and objects or was empty.
TEST_F(BinderIpc, AReplyParcelUsedAgainHoldsOnlyTheLatestReply) {
    startService();
    sp<IBinder> object = new BBinder();
    Parcel reply;
    auto withObject = [&](Parcel* data) {
        data->writeInt32(7);
        data->writeStrongBinder(object);
    };
    ASSERT_THAT(call(mService, kEcho, &reply, withObject), IsOk());
    ASSERT_EQ(reply.objectsCount(), 1u);

    ASSERT_THAT(call(mService, kDrop, &reply), IsOk());
    EXPECT_EQ(reply.dataSize(), 0u);
    EXPECT_EQ(reply.objectsCount(), 0u);
    EXPECT_EQ(reply.dataPosition(), 0u);
    int32_t value = 0;
    EXPECT_EQ(reply.readInt32(&value), android::NOT_ENOUGH_DATA);

    ASSERT_THAT(call(mService, kEcho, &reply, withObject), IsOk());
    EXPECT_EQ(reply.readInt32(), 7);
    EXPECT_EQ(reply.readStrongBinder(), object);
}

class ILocal : public android::IInterface {
public:
    DECLARE_META_INTERFACE(Local)
};
class BpLocal : public android::BpInterface<ILocal> {
public:
    explicit BpLocal(const sp<IBinder>& remote) : BpInterface<ILocal>(remote) {}
};
IMPLEMENT_META_INTERFACE(Local, "kiro.test.ILocal")
class BnLocal : public android::BnInterface<ILocal> {};

TEST_F(BinderIpc, ObjectsKeepTheirIdentityAcrossProcesses) {
    startService();
    // A local object that comes back is the original, and asInterface finds the local side.
    sp<BnLocal> local = new BnLocal();
    Parcel reply;
    ASSERT_THAT(call(mService, kEcho, &reply,
                     [&](Parcel* p) { p->writeStrongBinder(ILocal::asBinder(local)); }),
                IsOk());
    sp<IBinder> back = reply.readStrongBinder();
    EXPECT_EQ(back.get(), static_cast<IBinder*>(local.get()));
    EXPECT_EQ(android::interface_cast<ILocal>(back).get(), static_cast<ILocal*>(local.get()));

    // One remote object read twice, in one reply and in two calls, is one proxy.
    ASSERT_THAT(call(mService, kMakeObject, &reply), IsOk());
    sp<IBinder> first = reply.readStrongBinder();
    sp<IBinder> second = reply.readStrongBinder();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first->remoteBinder(), nullptr);
    ASSERT_THAT(call(mService, kSingleton, &reply), IsOk());
    sp<IBinder> singleton = reply.readStrongBinder();
    ASSERT_THAT(call(mService, kSingleton, &reply), IsOk());
    EXPECT_EQ(reply.readStrongBinder(), singleton);
    EXPECT_NE(singleton, first);

    // The service manager hands out the same proxy as the service itself would.
    EXPECT_EQ(findService("kiro.test"), mService);
}

TEST_F(BinderIpc, AProxyPassedToAThirdProcessCallsTheOwnerDirectly) {
    // Both children before this process uses binder, which starts threads here.
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.a", false); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.b", false); }));
    sp<IBinder> a = findService("kiro.a");
    sp<IBinder> b = findService("kiro.b");
    ASSERT_NE(a, nullptr) << "kiro.a did not register";
    ASSERT_NE(b, nullptr) << "kiro.b did not register";
    Parcel reply;
    ASSERT_THAT(call(b, kAskOther, &reply, [&](Parcel* p) { p->writeStrongBinder(a); }), IsOk());
    // A saw the call come from B, not from us or from the service manager.
    EXPECT_EQ(reply.readInt32(), mServices[1]->pid());

    ASSERT_THAT(call(a, kWhoCalls, &reply), IsOk());
    EXPECT_EQ(reply.readInt32(), getpid());
    EXPECT_EQ(static_cast<uid_t>(reply.readInt32()), geteuid());
}

// Answers kPingBack; with a depth left it calls the service again from inside the callback,
// so the calls nest back and forth over the one waiting thread at each end.
class Callback : public BBinder {
public:
    Callback(sp<IBinder> service, pid_t servicePid) : mService(service), mServicePid(servicePid) {}
    pid_t sawCaller = 0;
    std::thread::id ranOn;

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != kPingBack) return BBinder::onTransact(code, data, reply, flags);
        sawCaller = android::IPCThreadState::self()->getCallingPid();
        ranOn = std::this_thread::get_id();
        if (sawCaller != mServicePid) return android::PERMISSION_DENIED;
        const int32_t depth = data.readInt32();
        if (depth == 0) return reply->writeInt32(100);
        Parcel answer;
        status_t status = call(mService, kCallBack, &answer, [&](Parcel* p) {
            p->writeStrongBinder(this);
            p->writeInt32(depth - 1);
        });
        if (status != OK) return status;
        return reply->writeInt32(answer.readInt32() + 1);
    }

private:
    sp<IBinder> mService;
    pid_t mServicePid;
};

TEST_F(BinderIpc, AServiceCallsBackIntoACallerThatHasNoThreadPool) {
    startService();
    // This process never starts a pool: the callbacks can only run on the waiting thread.
    sp<Callback> callback = new Callback(mService, mServices[0]->pid());
    Parcel reply;
    ASSERT_THAT(call(mService, kCallBack, &reply,
                     [&](Parcel* p) {
                         p->writeStrongBinder(callback);
                         p->writeInt32(4);
                     }),
                IsOk());
    // Four nested levels each way: 100 at the bottom, +1 per hop through either side.
    EXPECT_EQ(reply.readInt32(), 100 + 9);
    EXPECT_EQ(callback->sawCaller, mServices[0]->pid());
    EXPECT_EQ(callback->ranOn, std::this_thread::get_id());
}

TEST_F(BinderIpc, OneWayCallsToAnObjectArriveInOrderAndOneAtATime) {
    // The service and the other sender are forked before this process uses binder, which
    // starts threads here.
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.test", false); }));
    constexpr int kPerSender = 300;
    auto send = [&](int sender) {
        for (int i = 0; i < kPerSender; ++i) {
            Parcel data;
            data.writeInt32(sender);
            data.writeInt32(i);
            ASSERT_THAT(mService->transact(kRecord, data, nullptr, IBinder::FLAG_ONEWAY), IsOk());
        }
    };
    // Two threads here and another process, all at the same object.
    ChildProcess other([&] {
        sp<IBinder> service = findService("kiro.test");
        for (int i = 0; i < kPerSender; ++i) {
            Parcel data;
            data.writeInt32(2);
            data.writeInt32(i);
            if (service->transact(kRecord, data, nullptr, IBinder::FLAG_ONEWAY) != OK) return 1;
        }
        return 0;
    });
    mService = findService("kiro.test");
    ASSERT_NE(mService, nullptr) << "the test service did not come up";
    std::thread t0(send, 0);
    std::thread t1(send, 1);
    t0.join();
    t1.join();
    ASSERT_EQ(other.wait(), 0);

    Parcel reply;
    ASSERT_THAT(call(mService, kRecorded, &reply, [&](Parcel* p) { p->writeInt32(3 * kPerSender); }),
                IsOk());
    ASSERT_EQ(reply.readInt32(), 3 * kPerSender);
    int next[3] = {0, 0, 0};
    for (int i = 0; i < 3 * kPerSender; ++i) {
        const int32_t sender = reply.readInt32();
        const int32_t sequence = reply.readInt32();
        ASSERT_TRUE(sender >= 0 && sender < 3);
        ASSERT_EQ(sequence, next[sender]) << "sender " << sender << " out of order";
        ++next[sender];
    }
    EXPECT_EQ(reply.readInt32(), 1) << "one-way calls to one object overlapped";
}

TEST_F(BinderIpc, AChainThroughTwoOtherProcessesComesBackToTheWaitingThread) {
    // This process (no pool) calls B, B calls C, and C calls back here: only the thread that
    // waits in the chain can answer. It then calls C again from inside the callback, twice.
    // Every process is forked before this one starts any thread of its own.
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.b", false); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.c", false); }));
    sp<IBinder> b = findService("kiro.b");
    sp<IBinder> c = findService("kiro.c");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    sp<Callback> callback = new Callback(c, mServices[1]->pid());
    alarm(30);  // a chain that never comes back would hang the test
    Parcel reply;
    ASSERT_THAT(call(b, kCallBackVia, &reply,
                     [&](Parcel* p) {
                         p->writeStrongBinder(c);
                         p->writeStrongBinder(callback);
                         p->writeInt32(2);
                     }),
                IsOk());
    alarm(0);
    // 100 at the bottom, +2 for each of the two round trips with C, +1 in C, +1 in B.
    EXPECT_EQ(reply.readInt32(), 100 + 2 * 2 + 2);
    EXPECT_EQ(callback->sawCaller, mServices[1]->pid());
    EXPECT_EQ(callback->ranOn, std::this_thread::get_id());
}

// The inodes of the sockets process `pid` (this one by default) has open.
std::set<ino_t> openSockets(pid_t pid = 0) {
    std::set<ino_t> inodes;
    const std::string fds = pid == 0 ? "/proc/self/fd" : "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return inodes;
    while (struct dirent* entry = readdir(dir)) {
        struct stat info;
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISSOCK(info.st_mode)) {
            inodes.insert(info.st_ino);
        }
    }
    closedir(dir);
    return inodes;
}

// Notes the sockets open while the chain's call back is served here.
class SocketNoter : public BBinder {
public:
    std::vector<std::set<ino_t>> seen;

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != kPingBack) return BBinder::onTransact(code, data, reply, flags);
        seen.push_back(openSockets());
        return reply->writeInt32(100);
    }
};

TEST_F(BinderIpc, ChainsBackToThisProcessShareOneConnectionFromEachPeer) {
    // Each chain this process (no pool) begins through B and C comes back from C; the second
    // and third find C's connection for chains open already instead of opening one each.
    // One pool thread each in B and C, so the same threads make every hop.
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.b", false, 0, 1); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.c", false, 0, 1); }));
    sp<IBinder> b = findService("kiro.b");
    sp<IBinder> c = findService("kiro.c");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    sp<SocketNoter> noter = new SocketNoter();
    alarm(30);  // a chain that never comes back would hang the test
    for (int round = 0; round < 3; ++round) {
        Parcel reply;
        ASSERT_THAT(call(b, kCallBackVia, &reply,
                         [&](Parcel* p) {
                             p->writeStrongBinder(c);
                             p->writeStrongBinder(noter);
                             p->writeInt32(0);
                         }),
                    IsOk());
        EXPECT_EQ(reply.readInt32(), 100 + 1 + 1);
    }
    alarm(0);
    ASSERT_EQ(noter->seen.size(), 3u);
    for (size_t round = 1; round < 3; ++round) {
        std::vector<ino_t> fresh;
        std::set_difference(noter->seen[round].begin(), noter->seen[round].end(),
                            noter->seen[0].begin(), noter->seen[0].end(),
                            std::back_inserter(fresh));
        EXPECT_THAT(fresh, ::testing::IsEmpty()) << "chain " << round << " came on a new connection";
    }
}

TEST_F(BinderIpc, AChainBackToAProcessInTheMiddleReachesItsWaitingThread) {
    // This process calls B, B calls C, C calls D, and D calls B again: D's call must run on
    // B's thread that waits in the chain. With a pool of 2 another thread of B reads it; with
    // a pool of 1 that one thread is the waiting one, so nothing but the chain can reach it.
    // Cargo too large to go out in one piece rides along every hop, where the chain's path
    // follows it.
    const int pools[] = {2, 1};
    struct Case {
        int pool;
        size_t cargo;
    };
    const Case cases[] = {{2, 0}, {1, 0}, {1, 64 * 1024}};
    for (int pool : pools) {
        const std::string name = "kiro.b" + std::to_string(pool);
        mServices.emplace_back(
                new ChildProcess([=] { return runTestService(name, false, 0, pool); }));
    }
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.c", false); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.d", false); }));
    sp<IBinder> c = findService("kiro.c");
    sp<IBinder> d = findService("kiro.d");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE("B's pool of " + std::to_string(k.pool) + ", cargo of " +
                     std::to_string(k.cargo));
        sp<IBinder> b = findService("kiro.b" + std::to_string(k.pool));
        ASSERT_NE(b, nullptr);
        std::vector<uint8_t> cargo(k.cargo);
        for (size_t i = 0; i < cargo.size(); ++i) cargo[i] = static_cast<uint8_t>(i % 251);
        alarm(30);  // a chain that never comes back would hang the test
        Parcel reply;
        ASSERT_THAT(call(b, kChain, &reply,
                         [&](Parcel* p) {
                             p->writeInt32(3);
                             p->writeStrongBinder(c);
                             p->writeStrongBinder(d);
                             p->writeStrongBinder(b);
                             if (!cargo.empty()) p->writeByteVector(cargo);
                         }),
                    IsOk());
        alarm(0);
        EXPECT_EQ(reply.readInt32(), 1000 + 3);
        const int32_t innermost = reply.readInt32();
        EXPECT_EQ(innermost, reply.readInt32()) << "D's call ran on another thread of B";
    }
}

TEST_F(BinderIpc, ANestedCallToAProcessOutsideTheChainGoesOnItsOrdinaryConnection) {
    // This process calls B, B calls C and C calls E, which the chain has not passed: C's call
    // goes on the connection its thread takes for any call to E, not on one for chains, whose
    // calls E's control thread reads and hands on. C has one pool thread, so the same thread
    // opens that connection first, serving a one-way call (which begins no chain elsewhere).
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.b", false); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.c", false, 0, 1); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.e", false); }));
    sp<IBinder> b = findService("kiro.b");
    sp<IBinder> c = findService("kiro.c");
    sp<IBinder> e = findService("kiro.e");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(e, nullptr);
    const pid_t ePid = mServices[2]->pid();
    // B holds E from now on, so the chain opens no link of B's to E.
    Parcel held;
    ASSERT_THAT(call(b, kHold, &held, [&](Parcel* p) { p->writeStrongBinder(e); }), IsOk());
    const std::set<ino_t> before = openSockets(ePid);
    Parcel request;
    request.writeStrongBinder(e);
    ASSERT_THAT(c->transact(kAskOther, request, nullptr, IBinder::FLAG_ONEWAY), IsOk());
    // C's link to E, and its thread's connection to E.
    ASSERT_TRUE(eventually([&] { return openSockets(ePid).size() >= before.size() + 2; }));
    const std::set<ino_t> ordinary = openSockets(ePid);

    alarm(30);
    Parcel reply;
    ASSERT_THAT(call(b, kChain, &reply,
                     [&](Parcel* p) {
                         p->writeInt32(2);
                         p->writeStrongBinder(c);
                         p->writeStrongBinder(e);
                     }),
                IsOk());
    alarm(0);
    EXPECT_EQ(reply.readInt32(), 1000 + 2);
    std::vector<ino_t> fresh;
    const std::set<ino_t> after = openSockets(ePid);
    std::set_difference(after.begin(), after.end(), ordinary.begin(), ordinary.end(),
                        std::back_inserter(fresh));
    EXPECT_THAT(fresh, ::testing::IsEmpty()) << "C's call came to E on a connection for chains";
}

// The number of threads of process `pid`, from /proc.
int threadCount(pid_t pid) {
    FILE* status = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) return -1;
    char line[256];
    int threads = -1;
    while (fgets(line, sizeof(line), status) != nullptr) {
        if (sscanf(line, "Threads: %d", &threads) == 1) break;
    }
    fclose(status);
    return threads;
}

TEST_F(BinderIpc, SixtyFourClientsShareAPoolOfFourAndEveryReplyIsRight) {
    // The service and every client are forked before this process starts threads of its own.
    // What the runtime runs in every process: an emulator's threads, as this one shows, and
    // ThreadSanitizer's, which start only with a process's second thread.
    int runtimeThreads = threadCount(getpid()) - 1;
#if defined(__SANITIZE_THREAD__)
    runtimeThreads += 2;
#endif
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.pool", false, 0, 4); }));
    constexpr int kClients = 64;
    constexpr int kCalls = 8;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back(new ChildProcess([client] {
            // The service starts beside its clients: give it more than one lookup's wait.
            sp<IBinder> service;
            for (int attempt = 0; attempt < 4 && service == nullptr; ++attempt) {
                service = findService("kiro.pool");
            }
            if (service == nullptr) return 2;
            for (int i = 0; i < kCalls; ++i) {
                const int32_t x = client * 1000 + i;
                Parcel reply;
                status_t status = call(service, kBusy, &reply, [&](Parcel* p) {
                    p->writeInt32(x);
                    p->writeInt32(2);
                });
                if (status != OK || reply.readInt32() != 2 * x + 1) return 1;
            }
            return 0;
        }));
    }
    for (int client = 0; client < kClients; ++client) {
        EXPECT_EQ(clients[client]->wait(), 0) << "client " << client;
    }
    mService = findService("kiro.pool");
    ASSERT_NE(mService, nullptr);
    Parcel reply;
    ASSERT_THAT(call(mService, kMostBusy, &reply), IsOk());
    const int mostBusy = reply.readInt32();
    EXPECT_LE(mostBusy, 4) << "the pool outgrew its limit";
    EXPECT_GE(mostBusy, 2) << "the pool never grew past its first thread";
    // The pool's four, the main thread and the control thread, beside the runtime's.
    EXPECT_LE(threadCount(mServices[0]->pid()), 4 + 2 + runtimeThreads);
}

TEST_F(BinderIpc, OneWayCallsKeepTheirOrderWhileThePoolIsFull) {
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.full", false, 0, 4); }));
    mService = findService("kiro.full");
    ASSERT_NE(mService, nullptr);
    // Four long calls hold every pool thread while the one-way calls queue up behind them;
    // when they end, four threads are free to race for the queue at once.
    std::vector<std::thread> blockers;
    for (int i = 0; i < 4; ++i) {
        blockers.emplace_back([this, i] {
            Parcel reply;
            EXPECT_THAT(call(mService, kBusy, &reply, [&](Parcel* p) {
                            p->writeInt32(i);
                            p->writeInt32(500);
                        }),
                        IsOk());
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    constexpr int kPerSender = 200;
    auto send = [&](int sender) {
        for (int i = 0; i < kPerSender; ++i) {
            Parcel data;
            data.writeInt32(sender);
            data.writeInt32(i);
            ASSERT_THAT(mService->transact(kRecord, data, nullptr, IBinder::FLAG_ONEWAY), IsOk());
        }
    };
    std::thread t0(send, 0);
    std::thread t1(send, 1);
    t0.join();
    t1.join();
    for (std::thread& blocker : blockers) blocker.join();

    Parcel reply;
    ASSERT_THAT(call(mService, kRecorded, &reply, [&](Parcel* p) { p->writeInt32(2 * kPerSender); }),
                IsOk());
    ASSERT_EQ(reply.readInt32(), 2 * kPerSender);
    int next[2] = {0, 0};
    for (int i = 0; i < 2 * kPerSender; ++i) {
        const int32_t sender = reply.readInt32();
        const int32_t sequence = reply.readInt32();
        ASSERT_TRUE(sender >= 0 && sender < 2);
        ASSERT_EQ(sequence, next[sender]) << "sender " << sender << " out of order";
        ++next[sender];
    }
    EXPECT_EQ(reply.readInt32(), 1) << "one-way calls to one object overlapped";
    // The pool was full (a loaded machine may start one blocker late) and never more.
    Parcel busy;
    ASSERT_THAT(call(mService, kMostBusy, &busy), IsOk());
    const int mostBusy = busy.readInt32();
    EXPECT_GE(mostBusy, 3);
    EXPECT_LE(mostBusy, 4);
}

TEST_F(BinderIpc, IncomingCallsWaitForThePoolToStart) {
    // The service registers, then waits before it starts serving; the call made meanwhile
    // is kept and answered once the pool runs. The wait leaves this process, whose binder starts
    // only now, ample time to find the service within it even on a loaded machine.
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.late", false, 1000); }));
    sp<IBinder> service = findService("kiro.late");
    ASSERT_NE(service, nullptr);
    const auto start = Clock::now();
    Parcel reply;
    EXPECT_THAT(call(service, kWhoCalls, &reply), IsOk());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(reply.readInt32(), getpid());
}

// Tells its process's main thread that a call began, then answers it only after a while.
class SlowAnswer : public BBinder {
public:
    explicit SlowAnswer(int began) : mBegan(began) {}
    status_t onTransact(uint32_t, const Parcel&, Parcel* reply, uint32_t) override {
        if (write(mBegan, "b", 1) != 1) return android::UNKNOWN_ERROR;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return reply->writeInt32(42);
    }

private:
    const int mBegan;
};

TEST_F(BinderIpc, AProcessThatExitsLetsTheCallItsPoolServesAnswerFirst) {
    // exit destroys the static objects that calls use (interface descriptors among them), so
    // the pool lets the call in progress answer before, and starts nothing after.
    mServices.emplace_back(new ChildProcess([] {
        int began[2];
        if (pipe(began) != 0) return 2;
        sp<IBinder> service = new SlowAnswer(began[1]);
        if (android::defaultServiceManager()->addService(String16("kiro.exiting"), service) != OK)
            return 3;
        android::ProcessState::self()->startThreadPool();
        char b;
        if (read(began[0], &b, 1) != 1) return 4;
        exit(0);
    }));
    sp<IBinder> service = findService("kiro.exiting");
    ASSERT_NE(service, nullptr);
    Parcel reply;
    EXPECT_THAT(call(service, kEcho, &reply), IsOk());
    EXPECT_EQ(reply.readInt32(), 42);
    EXPECT_EQ(mServices.back()->wait(), 0);
}

TEST_F(BinderIpc, JoinThreadPoolAloneServesCalls) {
    startService("kiro.joined", true);
    Parcel reply;
    EXPECT_THAT(call(mService, kWhoCalls, &reply), IsOk());
    EXPECT_THAT(mService->pingBinder(), IsOk());
    EXPECT_EQ(mService->getInterfaceDescriptor(), String16(""));
}

TEST_F(BinderIpc, AnObjectLivesWhileAnotherProcessHoldsItAndGoesAfter) {
    startService();
    sp<IBinder> object = new TrackedObject();
    Parcel reply;
    ASSERT_THAT(call(mService, kHold, &reply, [&](Parcel* p) { p->writeStrongBinder(object); }),
                IsOk());
    object.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TrackedObject::sAlive.load(), 1) << "released while the service holds it";
    ASSERT_THAT(call(mService, kDrop, &reply), IsOk());
    EXPECT_TRUE(eventually([] { return TrackedObject::sAlive.load() == 0; }));

    // The same when the holder dies instead of letting go.
    object = new TrackedObject();
    ASSERT_THAT(call(mService, kHold, &reply, [&](Parcel* p) { p->writeStrongBinder(object); }),
                IsOk());
    object.clear();
    mServices[0]->kill();
    mServices[0]->wait();
    EXPECT_TRUE(eventually([] { return TrackedObject::sAlive.load() == 0; }));
}

TEST_F(BinderIpc, ARemoteObjectIsReleasedWhenItsLastProxyGoes) {
    startService();
    Parcel reply;
    ASSERT_THAT(call(mService, kMakeObject, &reply), IsOk());
    sp<IBinder> first = reply.readStrongBinder();
    reply.freeData();
    auto live = [&] {
        Parcel answer;
        call(mService, kLiveObjects, &answer);
        return answer.readInt32();
    };
    EXPECT_EQ(live(), 1);
    first.clear();
    EXPECT_TRUE(eventually([&] { return live() == 0; }));
}

// Calls that go out on one connection to different objects of one process, in any order,
// each reach their own object, also once an object called before is gone and a new one made.
TEST_F(BinderIpc, CallsToSeveralObjectsOfOneProcessEachReachTheirOwn) {
    startService();
    auto make = [&] {
        Parcel reply;
        EXPECT_THAT(call(mService, kMakeObject, &reply), IsOk());
        return reply.readStrongBinder();
    };
    sp<IBinder> first = make();
    sp<IBinder> second = make();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Only the service answers kWhoCalls; the objects it made know no such call.
    auto answersAsService = [](const sp<IBinder>& target) {
        Parcel reply;
        const status_t status = call(target, kWhoCalls, &reply);
        if (status == OK) return reply.readInt32() == getpid();
        EXPECT_EQ(status, android::UNKNOWN_TRANSACTION);
        return false;
    };
    const struct {
        sp<IBinder>* target;
        bool service;
    } order[] = {{&mService, true}, {&first, false}, {&first, false}, {&mService, true},
                 {&second, false}, {&first, false}, {&mService, true}, {&mService, true}};
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(answersAsService(*order[i].target), order[i].service) << "call " << i;
    }

    first.clear();
    auto live = [&] {
        Parcel answer;
        call(mService, kLiveObjects, &answer);
        return answer.readInt32();
    };
    ASSERT_TRUE(eventually([&] { return live() == 1; }));
    EXPECT_FALSE(answersAsService(second));
    sp<IBinder> third = make();
    EXPECT_FALSE(answersAsService(third));
    EXPECT_TRUE(answersAsService(mService));
    EXPECT_FALSE(answersAsService(second));
}

class Obituary : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>& who) override {
        std::lock_guard<std::mutex> lock(mLock);
        ++mCount;
        mWho = who.unsafe_get();
        mWhen = Clock::now();
        mDied.notify_all();
    }
    bool waitFor(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mLock);
        return mDied.wait_for(lock, limit, [&] { return mCount > 0; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(mLock);
        return mCount;
    }
    IBinder* who() {
        std::lock_guard<std::mutex> lock(mLock);
        return mWho;
    }
    Clock::time_point when() {
        std::lock_guard<std::mutex> lock(mLock);
        return mWhen;
    }

private:
    std::mutex mLock;
    std::condition_variable mDied;
    int mCount = 0;
    IBinder* mWho = nullptr;
    Clock::time_point mWhen;
};

TEST_F(BinderIpc, KillingTheOwnerTellsEachRecipientOnceAndLeavesADeadObject) {
    startService();
    android::ProcessState::self()->startThreadPool();
    sp<Obituary> linked = new Obituary();
    sp<Obituary> unlinked = new Obituary();
    int cookie = 0;
    int otherCookie = 0;
    ASSERT_THAT(mService->linkToDeath(linked), IsOk());
    ASSERT_THAT(mService->linkToDeath(unlinked, &cookie), IsOk());
    // Without a recipient the cookie names the link.
    EXPECT_THAT(mService->unlinkToDeath(nullptr, &otherCookie), IsStatus(android::NAME_NOT_FOUND));
    EXPECT_THAT(mService->unlinkToDeath(nullptr, &cookie), IsOk());
    EXPECT_THAT(mService->unlinkToDeath(unlinked, &cookie), IsStatus(android::NAME_NOT_FOUND));
    EXPECT_TRUE(mService->isBinderAlive());

    const auto killed = Clock::now();
    mServices[0]->kill(SIGKILL);
    mServices[0]->wait();
    ASSERT_TRUE(linked->waitFor(std::chrono::seconds(5)));
    EXPECT_LE(linked->when() - killed, std::chrono::seconds(1));
    EXPECT_EQ(linked->who(), mService.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(linked->count(), 1);
    EXPECT_EQ(unlinked->count(), 0);

    EXPECT_FALSE(mService->isBinderAlive());
    Parcel reply;
    EXPECT_THAT(call(mService, kWhoCalls, &reply), IsStatus(android::DEAD_OBJECT));
    Parcel data;
    EXPECT_THAT(mService->transact(kRecord, data, nullptr, IBinder::FLAG_ONEWAY),
                IsStatus(android::DEAD_OBJECT));
    EXPECT_THAT(mService->pingBinder(), IsStatus(android::DEAD_OBJECT));
    EXPECT_THAT(mService->linkToDeath(linked), IsStatus(android::DEAD_OBJECT));
    EXPECT_THAT(mService->unlinkToDeath(linked), IsStatus(android::DEAD_OBJECT));
}

int openFds() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// A thread keeps its call connection to each process it called. Services that die and come
// back as new processes must not leave one open connection behind per death.
TEST_F(BinderIpc, CallConnectionsToProcessesThatDiedDoNotPileUp) {
    constexpr int kRounds = 12;
    // Every service is forked before this process starts threads of its own.
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "kiro.test." + std::to_string(round);
        mServices.emplace_back(new ChildProcess([name] { return runTestService(name, false); }));
    }
    int baseline = 0;
    for (int round = 0; round < kRounds; ++round) {
        mService = findService("kiro.test." + std::to_string(round));
        ASSERT_NE(mService, nullptr);
        Parcel reply;
        ASSERT_THAT(call(mService, kWhoCalls, &reply), IsOk());
        mService.clear();
        mServices[round]->kill(SIGKILL);
        mServices[round]->wait();
        // From the second round on everything the process opens once is open.
        if (round == 1) baseline = openFds();
    }
    EXPECT_LE(openFds(), baseline + 2);
}

TEST_F(BinderIpc, TheServiceManagerListsServicesAndForgetsADeadProcesssOnes) {
    startService("kiro.listed");
    sp<android::IServiceManager> sm = android::defaultServiceManager();
    android::Vector<String16> names = sm->listServices();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], String16("kiro.listed"));

    // The tool prints the same.
    FILE* tool = popen(KIRO_SERVICE_TOOL " list", "r");
    ASSERT_NE(tool, nullptr);
    char line[256];
    std::string output;
    while (fgets(line, sizeof(line), tool) != nullptr) output += line;
    EXPECT_EQ(pclose(tool), 0);
    EXPECT_THAT(output, ::testing::HasSubstr("Found 1 services:"));
    EXPECT_THAT(output, ::testing::HasSubstr("kiro.listed"));
    tool = popen(KIRO_SERVICE_TOOL " check kiro.missing", "r");
    ASSERT_NE(tool, nullptr);
    output.clear();
    while (fgets(line, sizeof(line), tool) != nullptr) output += line;
    EXPECT_NE(pclose(tool), 0);
    EXPECT_THAT(output, ::testing::HasSubstr("Service kiro.missing: not found"));

    EXPECT_THAT(sm->addService(String16(""), new BBinder()), IsStatus(android::BAD_VALUE));
    EXPECT_THAT(sm->addService(String16("kiro.null"), nullptr), IsStatus(android::BAD_VALUE));

    mService.clear();
    mServices[0]->kill();
    mServices[0]->wait();
    EXPECT_TRUE(eventually([&] { return sm->checkService(String16("kiro.listed")) == nullptr; }));
    EXPECT_EQ(sm->listServices().size(), 0u);
}

TEST_F(BinderIpc, GetServiceWaitsForALateRegistrationAndGivesUpAfterAboutFiveSeconds) {
    // The service registers 300 ms after it is told to, however long this process took to get
    // there on a loaded machine.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    ChildProcess late([&] {
        char byte;
        if (read(go[0], &byte, 1) != 1) return 1;
        usleep(300 * 1000);
        return runTestService("kiro.late");
    });
    close(go[0]);
    sp<android::IServiceManager> sm = android::defaultServiceManager();
    EXPECT_EQ(sm->checkService(String16("kiro.late")), nullptr) << "checkService must not wait";
    auto start = Clock::now();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    sp<IBinder> service = sm->getService(String16("kiro.late"));
    EXPECT_NE(service, nullptr);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));

    start = Clock::now();
    EXPECT_EQ(sm->getService(String16("kiro.never")), nullptr);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LE(waited, std::chrono::milliseconds(8000));
}

// ---- hostile peers ----

using android::internal::FrameHeader;
using android::internal::FrameType;

// A peer that speaks raw frames to a process's socket.
class RawPeer {
public:
    explicit RawPeer(const std::string& path) {
        mFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
        mConnected = connect(mFd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) == 0;
        struct timeval timeout = {5, 0};
        setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~RawPeer() { close(mFd); }
    bool connected() const { return mConnected; }

    ssize_t send(const void* bytes, size_t len) { return ::send(mFd, bytes, len, MSG_NOSIGNAL); }
    // `payload` ends with the objects' offsets and then the path's pids.
    void sendFrame(FrameType type, uint32_t flags = 0, std::vector<uint8_t> payload = {},
                   uint32_t objects = 0, uint64_t target = 0, int32_t code = 0,
                   uint16_t pathLength = 0) {
        FrameHeader header{};
        header.magic = android::internal::kFrameMagic;
        header.type = static_cast<uint16_t>(type);
        header.flags = flags;
        header.code = code;
        header.target = target;
        header.objectCount = objects;
        header.pathLength = pathLength;
        header.dataSize = static_cast<uint32_t>(payload.size() - objects * 4 - pathLength * 4);
        std::vector<uint8_t> bytes(sizeof(header));
        memcpy(bytes.data(), &header, sizeof(header));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        send(bytes.data(), bytes.size());
    }
    void hello(android::internal::ConnectionKind kind) {
        sendFrame(FrameType::Hello, static_cast<uint32_t>(kind));
    }
    // What the other end did next: a frame's type, 0 when it closed the connection, -1 when
    // it said nothing for five seconds.
    int next(FrameHeader* header = nullptr) {
        std::vector<uint8_t> buffer(256 * 1024);
        ssize_t n = recv(mFd, buffer.data(), buffer.size(), 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return 0;
        if (n < static_cast<ssize_t>(sizeof(FrameHeader))) return -1;
        FrameHeader h;
        memcpy(&h, buffer.data(), sizeof(h));
        if (header != nullptr) *header = h;
        return h.type;
    }

private:
    int mFd = -1;
    bool mConnected = false;
};

std::vector<uint8_t> objectPayload(uint32_t offset, size_t dataSize) {
    std::vector<uint8_t> data(dataSize);
    android::internal::FlatBinder flat{android::internal::kFlatBinderType, 1, 1};
    if (offset + sizeof(flat) <= dataSize) memcpy(data.data() + offset, &flat, sizeof(flat));
    data.resize(dataSize + 4);
    memcpy(data.data() + dataSize, &offset, 4);
    return data;
}

TEST_F(BinderIpc, AMalformedFrameDisconnectsItsSenderAndNobodyElse) {
    startService();
    const std::string path = mSandbox.dir() + "/" + std::to_string(mServices[0]->pid());
    using android::internal::ConnectionKind;
    struct Case {
        const char* name;
        std::function<void(RawPeer&)> act;
    };
    const std::vector<Case> cases = {
            {"garbage instead of hello", [](RawPeer& p) { p.send("not binder at all", 17); }},
            {"transaction before hello", [](RawPeer& p) { p.sendFrame(FrameType::Transaction); }},
            {"bad magic", [](RawPeer& p) {
                 p.hello(ConnectionKind::Calls);
                 uint8_t junk[64] = {1, 2, 3};
                 p.send(junk, sizeof(junk));
             }},
            {"unasked reply", [](RawPeer& p) {
                 p.hello(ConnectionKind::Calls);
                 p.sendFrame(FrameType::Reply);
             }},
            {"link frame on a call connection", [](RawPeer& p) {
                 p.hello(ConnectionKind::Calls);
                 p.sendFrame(FrameType::Acquire);
             }},
            {"object offset past the data", [](RawPeer& p) {
                 p.hello(ConnectionKind::Calls);
                 p.sendFrame(FrameType::Transaction, 0, objectPayload(12, 16), 1, 0, kEcho);
             }},
            {"count larger than the frame", [](RawPeer& p) {
                 p.hello(ConnectionKind::Calls);
                 FrameHeader header{};
                 header.magic = android::internal::kFrameMagic;
                 header.type = static_cast<uint16_t>(FrameType::Transaction);
                 header.dataSize = 1000;
                 std::vector<uint8_t> bytes(sizeof(header) + 100);
                 memcpy(bytes.data(), &header, sizeof(header));
                 p.send(bytes.data(), bytes.size());
                 std::vector<uint8_t> more(4000);
                 p.send(more.data(), more.size());
             }},
            {"one datagram larger than a receive buffer", [](RawPeer& p) {
                 // Well formed but for its size: senders split frames this large.
                 p.hello(ConnectionKind::Calls);
                 FrameHeader header{};
                 header.magic = android::internal::kFrameMagic;
                 header.type = static_cast<uint16_t>(FrameType::Transaction);
                 header.dataSize = 160 * 1024;
                 std::vector<uint8_t> bytes(sizeof(header) + header.dataSize);
                 memcpy(bytes.data(), &header, sizeof(header));
                 ASSERT_EQ(p.send(bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
             }},
            {"chain path longer than the bound", [](RawPeer& p) {
                 p.hello(ConnectionKind::Calls);
                 std::vector<uint8_t> path((android::internal::kMaxChainPath + 1) * 4, 7);
                 p.sendFrame(FrameType::Transaction, 0, path, 0, 0, kEcho,
                             android::internal::kMaxChainPath + 1);
             }},
            {"chain path naming no process", [](RawPeer& p) {
                 p.hello(ConnectionKind::Calls);
                 p.sendFrame(FrameType::Transaction, 0, std::vector<uint8_t>(8, 0), 0, 0, kEcho, 2);
             }},
            {"release of a reference never taken", [](RawPeer& p) {
                 p.hello(ConnectionKind::Link);
                 p.sendFrame(FrameType::Release, 0, {}, 0, 12345);
             }},
            {"transaction on a link", [](RawPeer& p) {
                 p.hello(ConnectionKind::Link);
                 p.sendFrame(FrameType::Transaction);
             }},
    };
    for (const Case& c : cases) {
        RawPeer peer(path);
        ASSERT_TRUE(peer.connected());
        c.act(peer);
        EXPECT_EQ(peer.next(), 0) << c.name << ": the connection stayed open";
        Parcel reply;
        EXPECT_THAT(call(mService, kWhoCalls, &reply), IsOk()) << "after " << c.name;
    }

    // Asking for an object that does not exist is an answer, not a fault.
    RawPeer link(path);
    link.hello(ConnectionKind::Link);
    link.sendFrame(FrameType::Acquire, 0, {}, 0, 987654);
    FrameHeader answer{};
    EXPECT_EQ(link.next(&answer), static_cast<int>(FrameType::AcquireResult));
    EXPECT_THAT(answer.code, IsStatus(android::DEAD_OBJECT));
}

TEST_F(BinderIpc, AChainBackToItsMiddleGetsThereWhateverLengthOfPathItCarries) {
    // A peer speaking the wire itself calls B (one pool thread) with a chain that began in a
    // process far away and has passed `passed` more; B calls C, C calls D, and D calls B, which
    // only its waiting thread can serve. Past the longest path a call can carry, the path is
    // dropped and every call of the chain has to be taken for one further up it.
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.b", false, 0, 1); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.c", false); }));
    mServices.emplace_back(new ChildProcess([] { return runTestService("kiro.d", false); }));
    std::vector<android::internal::FlatBinder> hops;
    for (const char* name : {"kiro.b", "kiro.c", "kiro.d"}) {
        sp<IBinder> service = findService(name);
        ASSERT_NE(service, nullptr) << name;
        Parcel flat;
        flat.writeStrongBinder(service);
        hops.emplace_back();
        memcpy(&hops.back(), flat.data(), sizeof(hops.back()));
    }
    const std::string path = mSandbox.dir() + "/" + std::to_string(mServices[0]->pid());
    using android::internal::kMaxChainPath;
    // B adds this process to the path, C adds B: 15 passed fills it at C, 16 at B.
    const size_t passedCases[] = {0, kMaxChainPath - 2, kMaxChainPath - 1, kMaxChainPath};
    for (size_t passed : passedCases) {
        SCOPED_TRACE("a chain that passed " + std::to_string(passed) + " other processes");
        // kChain(3, C, D, B), its objects' offsets, then pids no process has.
        std::vector<uint8_t> payload(4 + 3 * sizeof(hops[0]));
        const int32_t count = 3;
        memcpy(payload.data(), &count, 4);
        const android::internal::FlatBinder order[] = {hops[1], hops[2], hops[0]};
        memcpy(payload.data() + 4, order, sizeof(order));
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t offset = 4 + i * sizeof(hops[0]);
            payload.insert(payload.end(), reinterpret_cast<const uint8_t*>(&offset),
                           reinterpret_cast<const uint8_t*>(&offset) + 4);
        }
        for (size_t i = 0; i < passed; ++i) {
            const uint32_t pid = 0x7fff0000 + static_cast<uint32_t>(i);
            payload.insert(payload.end(), reinterpret_cast<const uint8_t*>(&pid),
                           reinterpret_cast<const uint8_t*>(&pid) + 4);
        }
        RawPeer peer(path);
        ASSERT_TRUE(peer.connected());
        peer.hello(android::internal::ConnectionKind::Calls);
        FrameHeader header{};
        header.magic = android::internal::kFrameMagic;
        header.type = static_cast<uint16_t>(FrameType::Transaction);
        header.code = static_cast<int32_t>(kChain);
        header.target = hops[0].objectId;
        // The chain of a thread of a process that does not exist.
        header.sequence = 0x7ffffff0;
        header.chainThread = 1;
        header.objectCount = 3;
        header.pathLength = static_cast<uint16_t>(passed);
        header.dataSize = static_cast<uint32_t>(4 + 3 * sizeof(hops[0]));
        std::vector<uint8_t> bytes(sizeof(header));
        memcpy(bytes.data(), &header, sizeof(header));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        alarm(30);  // a chain that never comes back would hang the test
        ASSERT_EQ(peer.send(bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        FrameHeader answer{};
        EXPECT_EQ(peer.next(&answer), static_cast<int>(FrameType::Reply));
        alarm(0);
        EXPECT_THAT(answer.code, IsOk());
    }
}

TEST_F(BinderIpc, TransactionsUpToOneMebibyteGoThroughAndLargerOnesFail) {
    startService();
    // Exactly the limit: a count and the bytes, in several datagrams each way.
    std::vector<uint8_t> bytes((1u << 20) - 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    Parcel data;
    data.writeByteVector(bytes);
    ASSERT_EQ(data.dataSize(), 1u << 20);
    Parcel reply;
    ASSERT_THAT(mService->transact(kEcho, data, &reply), IsOk());
    std::vector<uint8_t> echoed;
    ASSERT_THAT(reply.readByteVector(&echoed), IsOk());
    EXPECT_TRUE(echoed == bytes);

    data.writeInt32(0);
    EXPECT_THAT(mService->transact(kEcho, data, &reply), IsStatus(android::FAILED_TRANSACTION));
    EXPECT_THAT(mService->transact(kRecord, data, nullptr, IBinder::FLAG_ONEWAY),
                IsStatus(android::FAILED_TRANSACTION));
    EXPECT_THAT(mService->pingBinder(), IsOk()) << "a refused call must not break the channel";
}

TEST_F(BinderIpc, AConnectionFromAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    startService();
    const std::string path = mSandbox.dir() + "/" + std::to_string(mServices[0]->pid());
    // Open the way through the file system, so only the credential check stands in between.
    ASSERT_EQ(chmod(mSandbox.dir().c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    ChildProcess stranger([&] {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 2;
        RawPeer peer(path);
        if (!peer.connected()) return 3;
        peer.hello(android::internal::ConnectionKind::Calls);
        peer.sendFrame(FrameType::Transaction, 0, {}, 0, 0, kWhoCalls);
        return peer.next() == 0 ? 0 : 1;
    });
    EXPECT_EQ(stranger.wait(), 0) << "the service answered a stranger";
    ASSERT_EQ(chmod(mSandbox.dir().c_str(), 0700), 0);
    EXPECT_THAT(mService->pingBinder(), IsOk());
}

}  // namespace
}  // namespace testing
}  // namespace kiro
