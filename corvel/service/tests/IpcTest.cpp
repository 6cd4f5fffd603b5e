// The pairing IPC across real processes: this process as the server with client programs, and
// this process as a client of the daemon program.

#include <unistd.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>
#include <logcapture/LogCapture.h>

#include "IpcPattern.h"
#include "LogLines.h"
#include "PeerProcess.h"
#include "android/CorvelIPCClient.h"
#include "android/CorvelIPCServer.h"
#include "corvel_osal.h"

namespace {

using corvel::testing::countLines;
using corvel::testing::patternBytes;
using corvel::testing::patternHash;
using corvel::testing::PeerProcess;
using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;

constexpr char kTag[] = "corvel_osal";
constexpr int kWaitMs = 10000;

std::string pointerText(uint32_t id) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    return text;
}

// A serializer holding a test pattern, released on scope exit.
struct Message {
    Message(size_t size, unsigned seed) {
        corvelOsal_serializerInit(&serializer);
        if (size > 0) {
            const std::vector<uint8_t> bytes = patternBytes(size, seed);
            corvelOsal_serializerAdd(&serializer, bytes.data(), static_cast<uint32_t>(size));
        }
    }
    ~Message() { corvelOsal_serializerDeinit(&serializer); }
    corvelOsal_serializer_t serializer;
};

// What the callbacks of this process saw. Callbacks run on binder threads.
struct Events {
    struct Received {
        uint32_t id;
        size_t size;
        uint32_t hash;
        bool operator==(const Received& o) const {
            return id == o.id && size == o.size && hash == o.hash;
        }
    };

    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint32_t> connects;
    std::vector<uint32_t> disconnects;
    std::vector<Received> received;
    std::vector<int32_t> echoes;
    std::vector<int32_t> clientDisconnects;
    // "connect <id>" and "disconnect <id>" in the order the callbacks ran.
    std::vector<std::string> order;
    // While set, connect_cb waits until it is cleared.
    bool holdConnects = false;

    template <typename Predicate>
    bool waitFor(Predicate predicate, int timeoutMs = kWaitMs) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), predicate);
    }

    template <typename Change>
    void record(Change change) {
        {
            std::lock_guard<std::mutex> guard(lock);
            change();
        }
        changed.notify_all();
    }
};

// Never destroyed: binder threads may still call back while the test process exits.
Events& events() {
    static Events* e = new Events;
    return *e;
}

void onServerConnect(corvelOsal_status_t status, uint32_t id) {
    {
        std::unique_lock<std::mutex> guard(events().lock);
        events().changed.wait(guard, [] { return !events().holdConnects; });
    }
    if (status == 0) {
        events().record([&] {
            events().connects.push_back(id);
            events().order.push_back("connect " + std::to_string(id));
        });
    }
}

void onServerDisconnect(corvelOsal_status_t status, uint32_t id) {
    if (status == 0) {
        events().record([&] {
            events().disconnects.push_back(id);
            events().order.push_back("disconnect " + std::to_string(id));
        });
    }
}

// Echoes every message to its sender from inside the callback, as a nested call.
void onServerReceive(uint32_t id, corvelOsal_serializer_t* serializer) {
    const Events::Received received{id, serializer->next_add,
                                    corvel::testing::hashBytes(serializer->data,
                                                               serializer->next_add)};
    const int32_t echo = corvelOsal_ipcServerSend(id, serializer);
    corvelOsal_serializerDeinit(serializer);
    events().record([&] {
        events().received.push_back(received);
        events().echoes.push_back(echo);
    });
}

void onClientDisconnect(corvelOsal_status_t status) {
    events().record([&] { events().clientDisconnects.push_back(status); });
}

void onClientReceive(corvelOsal_serializer_t* serializer) {
    const Events::Received received{0, serializer->next_add,
                                    corvel::testing::hashBytes(serializer->data,
                                                               serializer->next_add)};
    corvelOsal_serializerDeinit(serializer);
    events().record([&] { events().received.push_back(received); });
}

const corvelOsal_ipcServerCallbacks_t kServerCallbacks = {onServerConnect, onServerDisconnect,
                                                          onServerReceive};
const corvelOsal_ipcClientCallbacks_t kClientCallbacks = {onClientDisconnect, onClientReceive};

// A peer program started, initialised and connected; its id is the server's name for it.
struct ConnectedPeer {
    ConnectedPeer() : peer(CORVEL_IPC_PEER_PATH) {
        EXPECT_EQ("init 0", peer.call("init"));
        id = peer.connect();
        EXPECT_NE(0u, id);
    }
    PeerProcess peer;
    uint32_t id = 0;
};

TEST(IpcArgumentTest, CallsWithoutAnInstanceOrWithBadArguments) {
    kiro::testing::LogCapture log;
    Message empty(0, 0);
    Message one(1, 0);
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER,
              corvelOsal_ipcClientInit({nullptr, onClientReceive}));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER,
              corvelOsal_ipcClientInit({onClientDisconnect, nullptr}));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_ipcClientConnect());
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_ipcClientSend(&one.serializer));
    EXPECT_EQ(2u, countLines(log, kTag, "corvelOsal_ipcClientConnect",
                             "ipc client is not initialized.") +
                          countLines(log, kTag, "corvelOsal_ipcClientSend",
                                     "ipc client is not initialized."));

    const corvelOsal_ipcServerCallbacks_t missing[] = {
            {nullptr, onServerDisconnect, onServerReceive},
            {onServerConnect, nullptr, onServerReceive},
            {onServerConnect, onServerDisconnect, nullptr},
    };
    for (const auto& callbacks : missing) {
        EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_ipcServerInit(callbacks));
    }
    EXPECT_EQ(3u, countLines(log, kTag, "corvelOsal_ipcServerInit", "invalid parameters",
                             ANDROID_LOG_ERROR));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_ipcServerDeinit());
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_ipcServerSend(0, &one.serializer));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_ipcServerSend(5, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_ipcServerSend(5, &empty.serializer));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_ipcServerSend(5, &one.serializer));
    EXPECT_EQ(3u, countLines(log, kTag, "corvelOsal_ipcServerSend", "client_id = 5",
                             ANDROID_LOG_INFO));
}

// This process serves; clients are programs of their own.
class IpcServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, corvelOsal_ipcServerInit(kServerCallbacks));
    }

    BinderSandbox sandbox;
    kiro::testing::LogCapture log;
};

TEST_F(IpcServerTest, ClientsSendUpToTheLimitAndGetEchoesAndServerMessages) {
    ConnectedPeer a;
    ConnectedPeer b;
    ASSERT_NE(a.id, b.id);
    ASSERT_TRUE(events().waitFor([] { return events().connects.size() == 2; }));
    EXPECT_EQ((std::vector<uint32_t>{a.id, b.id}), events().connects);
    EXPECT_EQ(1u, countLines(log, kTag, "handleRemoteConnect",
                             "notify ipc server connect_cb(). client_id = " + std::to_string(b.id),
                             ANDROID_LOG_INFO));

    EXPECT_EQ("send 0", a.peer.call("send 10240 1"));
    ASSERT_TRUE(events().waitFor([] { return events().received.size() == 1; }));
    EXPECT_EQ((Events::Received{a.id, 10240, patternHash(10240, 1)}), events().received[0]);
    EXPECT_EQ(0, events().echoes[0]);
    EXPECT_EQ("receive 10240 " + std::to_string(patternHash(10240, 1)), a.peer.expect("receive"));
    EXPECT_EQ(1u, countLines(log, kTag, "handleRemoteMessage",
                             "notify ipc server receive_cb(). client_id = " + pointerText(a.id) +
                                     ", serializer.next_write = 10240",
                             ANDROID_LOG_INFO));

    EXPECT_EQ("send -11", a.peer.call("send 10241 2"));
    EXPECT_EQ("send 0", b.peer.call("send 1 3"));
    ASSERT_TRUE(events().waitFor([] { return events().received.size() == 2; }));
    EXPECT_EQ((Events::Received{b.id, 1, patternHash(1, 3)}), events().received[1]);
    EXPECT_EQ("receive 1 " + std::to_string(patternHash(1, 3)), b.peer.expect("receive"));

    // Unprompted, from this process; no size limit on this side.
    Message large(20000, 4);
    EXPECT_EQ(0, corvelOsal_ipcServerSend(b.id, &large.serializer));
    EXPECT_EQ(20000u, large.serializer.next_add);
    EXPECT_EQ("receive 20000 " + std::to_string(patternHash(20000, 4)), b.peer.expect("receive"));

    // A second connect is refused and the first connection keeps working.
    std::string again = a.peer.call("connect");
    EXPECT_EQ("connect -14 " + std::to_string(a.id), again);
    EXPECT_EQ("send 0", a.peer.call("send 16 6"));
    EXPECT_EQ("receive 16 " + std::to_string(patternHash(16, 6)), a.peer.expect("receive"));
    EXPECT_EQ(2u, events().connects.size());
    EXPECT_TRUE(a.peer.pending().empty());
    EXPECT_TRUE(b.peer.pending().empty());
}

TEST_F(IpcServerTest, AClientKilledIsDisconnectedOnceAndItsIdIsGone) {
    auto a = std::make_unique<ConnectedPeer>();
    ConnectedPeer b;
    const uint32_t deadId = a->id;
    a->peer.process().kill(SIGKILL);
    a->peer.process().wait();
    ASSERT_TRUE(events().waitFor([] { return !events().disconnects.empty(); }));
    EXPECT_EQ(std::vector<uint32_t>{deadId}, events().disconnects);
    EXPECT_EQ(1u, countLines(log, kTag, "handleRemoteDied",
                             "notify ipc server disconnect_cb(). client_id = " + pointerText(deadId),
                             ANDROID_LOG_INFO));
    a.reset();

    Message message(64, 7);
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_FOUND, corvelOsal_ipcServerSend(deadId, &message.serializer));
    EXPECT_EQ(1u, countLines(log, kTag, "send",
                             "ipc object is not found. client_id = " + std::to_string(deadId),
                             ANDROID_LOG_ERROR));
    EXPECT_EQ(0, corvelOsal_ipcServerSend(b.id, &message.serializer));
    EXPECT_EQ("receive 64 " + std::to_string(patternHash(64, 7)), b.peer.expect("receive"));

    ConnectedPeer c;
    EXPECT_NE(deadId, c.id);
    EXPECT_NE(b.id, c.id);
    EXPECT_EQ(1u, events().disconnects.size());
    EXPECT_EQ(2u, android::CorvelIPCServer::instance()->clientCount());
}

// Past the top of the counter, ids start again from the bottom: never 0, which names no
// client, and never the id of a client that is still connected.
TEST_F(IpcServerTest, IdsAfterTheWrapAroundSkipZeroAndTheIdsStillInUse) {
    ConnectedPeer first;
    ASSERT_EQ(1u, first.id);
    android::CorvelIPCServer::instance()->setLastClientIdForTesting(UINT32_MAX - 1);
    ConnectedPeer top;
    ConnectedPeer wrapped;
    EXPECT_EQ(UINT32_MAX, top.id);
    EXPECT_EQ(2u, wrapped.id);
    std::vector<uint32_t> connects;
    events().waitFor([&] {
        connects = events().connects;
        return connects.size() == 3;
    });
    EXPECT_EQ((std::vector<uint32_t>{1, UINT32_MAX, 2}), connects);

    Message message(16, 3);
    EXPECT_EQ(0, corvelOsal_ipcServerSend(wrapped.id, &message.serializer));
    EXPECT_EQ("receive 16 " + std::to_string(patternHash(16, 3)), wrapped.peer.expect("receive"));
    EXPECT_EQ(0, corvelOsal_ipcServerSend(first.id, &message.serializer));
    EXPECT_EQ("receive 16 " + std::to_string(patternHash(16, 3)), first.peer.expect("receive"));
}

TEST_F(IpcServerTest, AClientDyingDuringItsConnectCallbackIsReportedGoneAfterIt) {
    events().record([] { events().holdConnects = true; });
    PeerProcess peer(CORVEL_IPC_PEER_PATH);
    EXPECT_EQ("init 0", peer.call("init"));
    peer.command("connect");
    // The connect callback is running (and held) once the server logged it.
    const auto announced = [&] {
        return log.countContaining(kTag, "notify ipc server connect_cb(). client_id = ") == 1;
    };
    for (int i = 0; i < 1000 && !announced(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(announced());
    peer.process().kill(SIGKILL);
    peer.process().wait();
    // The death is known now; its notice must wait for the connect callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(events().disconnects.empty());
    events().record([] { events().holdConnects = false; });
    ASSERT_TRUE(events().waitFor([] { return events().disconnects.size() == 1; }));
    ASSERT_EQ(1u, events().connects.size());
    const std::string id = std::to_string(events().connects[0]);
    EXPECT_EQ((std::vector<std::string>{"connect " + id, "disconnect " + id}), events().order);
    EXPECT_EQ(0u, android::CorvelIPCServer::instance()->clientCount());
}

TEST_F(IpcServerTest, RequestsTheServerRefusesOrDoesNotKnow) {
    ConnectedPeer p;
    struct Case {
        const char* request;
        std::string reply;  // transact status, reply size, first int32
        std::string logged; // a fragment of the error line, empty for none
    };
    const Case cases[] = {
            {"raw 3 fresh 8 8", "raw 0 4 -1", "received remote message from not connected remote"},
            {"raw 3 none -1 0", "raw 0 4 -1", "read stronger binder failed. err = "},
            {"raw 3 own -1 0", "raw 0 4 -1", "read serializer.next_add failed. err = "},
            {"raw 3 own 100 50", "raw 0 4 -1", "read serializer.data failed. err = "},
            {"raw 3 own 0 0", "raw 0 4 -1", "read serializer.data failed. err = "},
            {"raw 1 own -1 0", "raw 0 8 -1",
             "binder is already connected. handle = " + std::to_string(p.id)},
            {"raw 1 none -1 0", "raw 0 8 -1", "read stronger binder failed. err = "},
            // A null binder reads as OK; nothing can be linked to it or answered on it.
            {"raw 1 null -1 0", "raw 0 8 -1", "read stronger binder failed. err = "},
            {"raw 3 null 8 8", "raw 0 4 -1", "received remote message from not connected remote"},
            {"raw 2 none -1 0", "raw 0 4 0", ""},
            {"raw 7 none -1 0", "raw 0 0 x", "op code is not supported. code = 7"},
    };
    for (const Case& c : cases) {
        const size_t before = c.logged.empty() ? 0 : log.countContaining(kTag, c.logged);
        EXPECT_EQ(c.reply, p.peer.call(c.request)) << c.request;
        if (!c.logged.empty()) {
            EXPECT_EQ(before + 1, log.countContaining(kTag, c.logged)) << c.request << "\n"
                                                                       << log.dump();
        }
    }
    {
        // The message sent next may already be arriving on a pool thread.
        std::lock_guard<std::mutex> guard(events().lock);
        EXPECT_EQ(1u, events().connects.size());
        EXPECT_TRUE(events().received.empty());
    }

    // The well-formed message by hand is taken like any other.
    EXPECT_EQ("raw 0 4 0", p.peer.call("raw 3 own 8 8"));
    ASSERT_TRUE(events().waitFor([] { return events().received.size() == 1; }));
    EXPECT_EQ((Events::Received{p.id, 8, patternHash(8, 5)}), events().received[0]);
}

// Clients whose binder takes no message, or answers without the result: a send to either
// fails instead of passing for done.
TEST_F(IpcServerTest, ASendThatTheClientsBinderRefusesFails) {
    ConnectedPeer p;
    // Connects by hand with other binders of the peer as callbacks: two more clients.
    EXPECT_EQ("raw 0 8 0", p.peer.call("raw 1 fresh -1 0"));
    EXPECT_EQ("raw 0 8 0", p.peer.call("raw 1 silent -1 0"));
    ASSERT_TRUE(events().waitFor([] { return events().connects.size() == 3; }));
    const uint32_t bare = events().connects[1];
    const uint32_t silent = events().connects[2];
    ASSERT_NE(p.id, bare);

    Message message(16, 7);
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_ipcServerSend(bare, &message.serializer));
    EXPECT_EQ(1u, countLines(log, kTag, "send", "transact failed. err = " +
                                               std::to_string(static_cast<uint32_t>(
                                                       android::UNKNOWN_TRANSACTION)),
                             ANDROID_LOG_ERROR))
            << log.dump();
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_ipcServerSend(silent, &message.serializer));
    EXPECT_EQ(1u, log.countContaining(kTag, "read reply parcel failed. err = ")) << log.dump();
    // The well-behaved client still gets its messages.
    EXPECT_EQ(0, corvelOsal_ipcServerSend(p.id, &message.serializer));
    EXPECT_EQ("receive 16 " + std::to_string(patternHash(16, 7)), p.peer.expect("receive"));
}

TEST_F(IpcServerTest, ASecondServerIsRefusedAndDeinitKeepsServing) {
    const android::sp<android::IBinder> server =
            android::CorvelIPCServer::instance()->callbackBinder();
    ASSERT_NE(nullptr, server);
    EXPECT_EQ("com.talvane.android.service.corvelservice.ICorvelIPC",
              std::string(android::String8(server->getInterfaceDescriptor()).string()));
    EXPECT_EQ(CORVEL_OSAL_ERR_ALREADY_INITIALIZED, corvelOsal_ipcServerInit(kServerCallbacks));
    EXPECT_EQ(1u, countLines(log, kTag, "corvelOsal_ipcServerInit",
                             "ipc server is already initialized"));
    EXPECT_EQ(0, corvelOsal_ipcServerDeinit());
    ConnectedPeer p;
    EXPECT_EQ("send 0", p.peer.call("send 100 8"));
    EXPECT_EQ("receive 100 " + std::to_string(patternHash(100, 8)), p.peer.expect("receive"));
}

// A stand-in for the daemon in a child process that speaks the protocol from raw parcel words,
// so that a layout the client and the real server both got wrong still shows. It writes one line
// per request to `journal`: "<code> <flags> <hex of what follows the binder, or ->", answers connect
// requests with the statuses of `connectStatuses` in turn (then 0) and the client id 0x5A3C0F01,
// refuses the second message, and after the first sends the client a message of its own.
constexpr uint32_t kFakeClientId = 0x5A3C0F01;

class FakeServer : public android::BBinder {
public:
    FakeServer(std::string journal, std::vector<int32_t> connectStatuses)
        : mJournal(std::move(journal)), mConnectStatuses(std::move(connectStatuses)) {}

    android::status_t onTransact(uint32_t code, const android::Parcel& data,
                                 android::Parcel* reply, uint32_t flags) override {
        const android::sp<android::IBinder> sender = data.readStrongBinder();
        std::string line = std::to_string(code) + " " + std::to_string(flags) + " " +
                           (sender == nullptr ? "nobinder" : data.dataAvail() == 0 ? "-" : hex(data));
        if (FILE* out = std::fopen(mJournal.c_str(), "a")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
        int32_t status = 0;
        if (code == 1) {
            std::lock_guard<std::mutex> guard(mLock);
            if (!mConnectStatuses.empty()) {
                status = mConnectStatuses.front();
                mConnectStatuses.erase(mConnectStatuses.begin());
            }
            mClient = sender;
            const int32_t id = static_cast<int32_t>(kFakeClientId);
            reply->write(&status, sizeof(status));
            reply->write(&id, sizeof(id));
            return android::OK;
        }
        if (code == 3) {
            std::lock_guard<std::mutex> guard(mLock);
            status = mMessages++ == 0 ? 0 : -1;
            if (mMessages == 1) {
                std::thread(&FakeServer::sendToClient, android::sp<FakeServer>(this), mClient)
                        .detach();
            }
        }
        reply->write(&status, sizeof(status));
        return android::OK;
    }

private:
    static std::string hex(const android::Parcel& data) {
        std::string out;
        char byte[3];
        const uint8_t* bytes = data.data() + data.dataPosition();
        for (size_t i = 0; i < data.dataAvail(); ++i) {
            std::snprintf(byte, sizeof(byte), "%02x", bytes[i]);
            out += byte;
        }
        return out;
    }

    // 259 bytes: the length slot is 03 01 00 00 and the payload ends with a padding byte.
    void sendToClient(android::sp<android::IBinder> client) {
        android::Parcel data;
        android::Parcel reply;
        data.writeStrongBinder(this);
        const uint8_t slot[4] = {0x03, 0x01, 0x00, 0x00};
        data.write(slot, sizeof(slot));
        const std::vector<uint8_t> payload = patternBytes(259, 9);
        data.write(payload.data(), payload.size());
        if (client != nullptr) client->transact(3, data, &reply, 0);
    }

    const std::string mJournal;
    std::mutex mLock;
    std::vector<int32_t> mConnectStatuses;
    android::sp<android::IBinder> mClient;
    int mMessages = 0;
};

// Registers only once `gate` exists, so that the test can fork it before it starts threads and
// still meet a service manager without the service first.
int runFakeServer(const std::string& gate, const std::string& journal,
                  const std::vector<int32_t>& connectStatuses) {
    while (access(gate.c_str(), F_OK) != 0) usleep(10000);
    const android::sp<FakeServer> server = new FakeServer(journal, connectStatuses);
    if (android::defaultServiceManager()->addService(
                android::String16("com.talvane.corvel.CorvelService"), server) != android::OK) {
        return 1;
    }
    android::ProcessState::self()->startThreadPool();
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

// This process is a client of the daemon program.
class IpcClientTest : public ::testing::Test {
protected:
    void startDaemon() {
        daemon = std::make_unique<ChildProcess>(ChildProcess::exec(CORVEL_SERVICE_PATH, {}));
    }

    BinderSandbox sandbox;
    kiro::testing::LogCapture log;
    std::unique_ptr<ChildProcess> daemon;
};

TEST_F(IpcClientTest, SendsUpToTheLimitAndSeesTheDaemonDieOnce) {
    startDaemon();
    ASSERT_EQ(0, corvelOsal_ipcClientInit(kClientCallbacks));
    EXPECT_EQ(CORVEL_OSAL_ERR_ALREADY_INITIALIZED, corvelOsal_ipcClientInit(kClientCallbacks));
    EXPECT_EQ(1u, countLines(log, kTag, "corvelOsal_ipcClientInit",
                             "ipc client is already initialized."));
    ASSERT_EQ(0, corvelOsal_ipcClientConnect());
    const uint32_t id = android::CorvelIPCClient::instance()->clientId();
    EXPECT_NE(0u, id);
    EXPECT_EQ(1u, countLines(log, kTag, "connect",
                             "ipc connect succeed. client_id = " + pointerText(id),
                             ANDROID_LOG_INFO));

    struct Case {
        size_t size;
        corvelOsal_status_t status;
        std::string logged;
    };
    const Case cases[] = {
            {10240, 0, ""},
            {1, 0, ""},
            {10241, CORVEL_OSAL_ERR_INVALID_PARAM,
             "serializer too large. size = 10241, max_payload_size = 10240"},
            {0, CORVEL_OSAL_ERR_INVALID_PARAM, "invalid parameter(s)"},
    };
    for (const Case& c : cases) {
        Message message(c.size, 1);
        const size_t before =
                c.logged.empty() ? 0 : countLines(log, kTag, "corvelOsal_ipcClientSend", c.logged);
        EXPECT_EQ(c.status, corvelOsal_ipcClientSend(&message.serializer)) << c.size;
        EXPECT_EQ(c.size, message.serializer.next_add);
        if (!c.logged.empty()) {
            EXPECT_EQ(before + 1, countLines(log, kTag, "corvelOsal_ipcClientSend", c.logged));
        }
    }
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_ipcClientSend(nullptr));

    // Already connected: refused, and the connection stays.
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_ipcClientConnect());
    Message small(3, 2);
    EXPECT_EQ(0, corvelOsal_ipcClientSend(&small.serializer));
    EXPECT_EQ(id, android::CorvelIPCClient::instance()->clientId());

    daemon->kill(SIGKILL);
    daemon->wait();
    ASSERT_TRUE(events().waitFor([] { return !events().clientDisconnects.empty(); }));
    // Give a second notice the chance to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(std::vector<int32_t>{0}, events().clientDisconnects);
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_ipcClientSend(&small.serializer));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_ipcClientConnect());
    EXPECT_EQ(nullptr, android::CorvelIPCClient::instance());

    // A new client reaches a new daemon.
    startDaemon();
    ASSERT_EQ(0, corvelOsal_ipcClientInit(kClientCallbacks));
    ASSERT_EQ(0, corvelOsal_ipcClientConnect());
    EXPECT_EQ(0, corvelOsal_ipcClientSend(&small.serializer));
}

TEST_F(IpcClientTest, TheClientBinderServesOnlyMessagesFromItsServer) {
    startDaemon();
    ASSERT_EQ(0, corvelOsal_ipcClientInit(kClientCallbacks));
    ASSERT_EQ(0, corvelOsal_ipcClientConnect());
    const android::sp<android::IBinder> binder =
            android::CorvelIPCClient::instance()->callbackBinder();
    ASSERT_NE(nullptr, binder);
    EXPECT_EQ("com.talvane.android.service.corvelservice.ICorvelIPC",
              std::string(android::String8(binder->getInterfaceDescriptor()).string()));

    for (uint32_t code : {1u, 2u, 7u}) {
        android::Parcel data;
        android::Parcel reply;
        data.writeStrongBinder(binder);
        EXPECT_EQ(android::OK, binder->transact(code, data, &reply, 0)) << code;
        EXPECT_EQ(0u, reply.dataSize()) << code;
        EXPECT_EQ(1u, countLines(log, kTag, "onTransact",
                                 "op code is not supported. code = " + std::to_string(code),
                                 ANDROID_LOG_ERROR));
    }

    android::Parcel data;
    android::Parcel reply;
    data.writeStrongBinder(android::sp<android::IBinder>(new android::BBinder()));
    const uint8_t slot[2] = {4, 0};
    data.write(slot, sizeof(slot));
    data.write("abcd", 4);
    ASSERT_EQ(android::OK, binder->transact(3, data, &reply, 0));
    int32_t status = 0;
    ASSERT_EQ(android::OK, reply.read(&status, sizeof(status)));
    EXPECT_EQ(-1, status);
    EXPECT_EQ(1u, countLines(log, kTag, "handleRemoteMessage",
                             "received remote message from not connected remote",
                             ANDROID_LOG_ERROR));
}

}  // namespace

namespace {

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    char byte[3];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof(byte), "%02x", b);
        out += byte;
    }
    return out;
}

// The client against the raw stand-in: what it sends, and how it reads what comes back.
TEST_F(IpcClientTest, TheClientSpeaksTheWireLayoutAndStartsOverAfterAFailedConnect) {
    const std::string gate = sandbox.dir() + "/fake-server.gate";
    const std::string journal = sandbox.dir() + "/fake-server.journal";
    ChildProcess fake([gate, journal] { return runFakeServer(gate, journal, {7}); });
    events().record([] { events().received.clear(); });

    // No server at all: the lookup gives up.
    ASSERT_EQ(0, corvelOsal_ipcClientInit(kClientCallbacks));
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_ipcClientConnect());
    EXPECT_EQ(1u, countLines(log, kTag, "connect",
                             "get service failed. name = com.talvane.corvel.CorvelService",
                             ANDROID_LOG_ERROR));
    EXPECT_EQ(0u, android::CorvelIPCClient::instance()->clientId());

    { std::ofstream(gate) << "go\n"; }

    // The server refuses the first connect with status 7.
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_ipcClientConnect());
    EXPECT_EQ(1u, countLines(log, kTag, "connect", "connect to IPC server failed. err = 7",
                             ANDROID_LOG_ERROR));
    EXPECT_EQ(0u, android::CorvelIPCClient::instance()->clientId());

    // Everything was released, so the next connect starts over; the id is the reply's second
    // word, the status its first.
    ASSERT_EQ(0, corvelOsal_ipcClientConnect());
    EXPECT_EQ(kFakeClientId, android::CorvelIPCClient::instance()->clientId());

    // A message of 261 bytes: the slot holds the length least significant byte first, then
    // two zero bytes; the payload is padded with zeros to 264.
    Message message(261, 3);
    EXPECT_EQ(0, corvelOsal_ipcClientSend(&message.serializer));
    std::vector<uint8_t> body = {0x05, 0x01, 0x00, 0x00};
    const std::vector<uint8_t> payload = patternBytes(261, 3);
    body.insert(body.end(), payload.begin(), payload.end());
    body.resize(body.size() + 3, 0);
    // The stand-in refuses the second message with -1, which the client returns.
    Message second(1, 4);
    EXPECT_EQ(-1, corvelOsal_ipcClientSend(&second.serializer));
    EXPECT_EQ(1u, countLines(log, kTag, "send", "send failed. err = 4294967295", ANDROID_LOG_ERROR));

    // No interface token anywhere: each request starts with the sender's binder.
    EXPECT_EQ((std::vector<std::string>{"1 0 -", "1 0 -", "3 0 " + hexOf(body),
                                        "3 0 01000000" + hexOf(patternBytes(1, 4)) + "000000"}),
              corvel::testing::fileLines(journal));

    // The stand-in's own message of 259 bytes reaches the receive callback whole.
    ASSERT_TRUE(events().waitFor([] { return events().received.size() == 1; }));
    EXPECT_EQ((Events::Received{0, 259, patternHash(259, 9)}), events().received[0]);
}

}  // namespace
