// The kit against the simulated accessory service in a child process, in a private binder
// world per test.
#include "ClientInternal.h"
#include "PeerRegistry.h"
#include "Recorder.h"

#include <ak/AKClient.h>
#include <ak/AKClientProxyGlue.h>
#include <ak/zelAK_client.h>

#include <binder_testing/BinderSandbox.h>
#include <kiro_sim/SimAccessoryControl.h>
#include <kiro_sim/SimAccessoryService.h>
#include <logcapture/LogCapture.h>

#include <talvane/talvanekiro/ITalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <android/log.h>
#include <dlfcn.h>
#include <time.h>
#include <pthread.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <binder/Status.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tk = talvane::talvanekiro;
using akvela_test::Recorder;
using kiro::sim::SimAccessoryControl;
using kiro::sim::SimConfig;
using I = tk::ITalvaneMobileAccessoryManager;
using Manager = tk::TalvaneMobileAccessoryManager;

// The framework lock as the library takes it, wrapped at link time (--wrap) so that a test can
// act at the moment a given thread takes it; otherwise passed straight to the library's own.
std::atomic<void (*)()> gOnFrameworkAcquire{nullptr};

extern "C" void __real_KIROKit_Mutex_Acquire(void);
extern "C" void __wrap_KIROKit_Mutex_Acquire(void) {
    if (void (*hook)() = gOnFrameworkAcquire.load()) hook();
    __real_KIROKit_Mutex_Acquire();
}

// Timer creation as the kit's OS layer calls it, interposed so that a test can make it fail.
std::atomic<bool> gFailTimerCreate{false};

extern "C" int timer_create(clockid_t clock, struct sigevent* __restrict event,
                            timer_t* __restrict id) __THROW {
    using Real = int (*)(clockid_t, struct sigevent*, timer_t*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "timer_create"));
    if (gFailTimerCreate.load()) {
        errno = EAGAIN;
        return -1;
    }
    return real(clock, event, id);
}

namespace {

bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The manager's death notifier, to learn when the handling of a service death is over: the
// handling holds the notifier to its end, so it is over once the notifier is gone. Read before
// this test kills the service; the death notice that then clears the static on a pool thread
// follows through the kill of another process, which ThreadSanitizer cannot see (the one entry
// for this function in cmake/tsan-suppressions.txt).
android::wp<Manager::BinderDeathNotifier> watchDeathHandling() {
    return Manager::mBinderDeathNotifier;
}

class AkVelaService : public ::testing::Test {
protected:
    kiro::testing::BinderSandbox sandbox;
    kiro::testing::LogCapture log;
    std::unique_ptr<kiro::testing::ChildProcess> service;
    std::unique_ptr<SimAccessoryControl> control;
    Recorder rec;

    AkVelaService() {
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        akvela_testing_setTimings(20, 0);
    }
    ~AkVelaService() override {
        control.reset();
        if (service != nullptr && !service->exited()) killService();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The service's death is handled on a pool thread, which must be done before the test goes
    // on (or this process exits and destroys the client manager's process-wide state under it).
    void killService() {
        const android::wp<Manager::BinderDeathNotifier> notifier = watchDeathHandling();
        service->kill();
        service->wait();
        eventually([&] { return notifier.promote() == nullptr; }, 5000);
    }

    void startService(SimConfig config = SimConfig::defaults()) {
        service = std::make_unique<kiro::testing::ChildProcess>(
            [config]() { return kiro::sim::runSimAccessoryService(config); });
        control = SimAccessoryControl::connect();
        ASSERT_NE(control, nullptr) << "the simulated service did not come up";
    }

    // The service again, as its own program with the default configuration: this process has
    // binder threads by now, and a child forked from a process with threads must start none of
    // its own (nor may ThreadSanitizer follow it). Its ids start at 5, so that a client still
    // using the id of the service before it is refused.
    void restartService() {
        // Until the service manager has dropped both names of the service before, the control
        // found could still be the dead one.
        ASSERT_TRUE(eventually([] {
            auto sm = android::defaultServiceManager();
            return sm->checkService(android::String16(kiro::sim::kServiceName)) == nullptr &&
                   sm->checkService(android::String16(kiro::sim::kControlServiceName)) == nullptr;
        }, 10000));
        service = std::make_unique<kiro::testing::ChildProcess>(
            kiro::testing::ChildProcess::exec(KIRO_ACCESSORY_SERVICE_PATH,
                                              {"--first-client-id", "5"}));
        control = SimAccessoryControl::connect();
        ASSERT_NE(control, nullptr) << "the simulated service did not come up";
    }

    void stopService() {
        control.reset();
        killService();
    }

    std::vector<std::string> journal() { return control->journal(); }
    // Calls are looked up in the whole journal: events that arrive meanwhile make calls of
    // their own (the live accessors of a state report).
    ::testing::AssertionResult called(const std::string& line) {
        std::string all;
        for (const auto& l : journal()) {
            if (l == line) return ::testing::AssertionSuccess();
            all += "\n  " + l;
        }
        return ::testing::AssertionFailure() << "no call " << line << " in" << all;
    }
    // The last call starting with prefix, or an empty text.
    std::string callStarting(const std::string& prefix) {
        std::string found;
        for (const auto& l : journal())
            if (l.compare(0, prefix.size(), prefix) == 0) found = l;
        return found;
    }
};

// A started service, a running binder pool and one initialised client.
class AkVelaClient : public AkVelaService {
protected:
    zelAK_client_t* client = nullptr;

    virtual SimConfig config() { return SimConfig::defaults(); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startService(config()));
        android::ProcessState::self()->startThreadPool();
        zelAK_clientCallbacks_t table = Recorder::table();
        client = zelAK_client_init(&table, &rec);
        ASSERT_NE(client, nullptr) << log.dump();
        ASSERT_TRUE(eventually([] { return __atomic_load_n(&currentState, __ATOMIC_ACQUIRE) == 1; })) << "service connection reported";
        control->clearJournal();
    }
    void TearDown() override {
        akvela_testing_setReconnectProbe(nullptr);
        zelAK_client_deinit(client);
    }

    zelAK_peer_t* peer(uint16_t id) {
        KIROKit_Mutex_Acquire();
        zelAK_peer_t* p = akvela::findPeer(id, client);
        KIROKit_Mutex_Release();
        return p;
    }
    int32_t stateOf(zelAK_peer_t* p) {
        int32_t state = -1;
        zelAK_getPeerState(p, &state);
        return state;
    }
    // Sends the service's own state report for an accessory to the client.
    void reportState(int deviceId, int state) {
        control->clientCallbacks()->onAccessoryStateChanged(tk::Accessory(deviceId, 0,
                                                                          android::String16("")),
                                                            state, 0);
    }
};

TEST_F(AkVelaClient, InitRegistersAndFillsTheRegistry) {
    zelAK_peer_t* peers[8] = {};
    ASSERT_EQ(zelAK_client_getPeers(client, peers, 8), 2);
    // One list and six live accessors per accessory.
    EXPECT_EQ(journal().size(), 13u);
    EXPECT_EQ(peers[0], peer(7));
    EXPECT_EQ(peers[1], peer(9));

    char name[16], serial[20];
    int32_t product = 0, features = 0, attributes = 0;
    uint16_t limit = 0, id = 0;
    ASSERT_EQ(zelAK_getPeerName(peers[0], name), 0);
    ASSERT_EQ(zelAK_getPeerSerialNumber(peers[0], serial), 0);
    ASSERT_EQ(zelAK_getPeerProduct(peers[0], &product), 0);
    ASSERT_EQ(zelAK_getPeerFeatures(peers[0], &features), 0);
    ASSERT_EQ(zelAK_getPeerAttributes(peers[0], &attributes), 0);
    ASSERT_EQ(zelAK_getPeerTransactionLimit(peers[0], &limit), 0);
    ASSERT_EQ(zelAK_getPeerId(peers[0], &id), 0);
    EXPECT_STREQ(name, "Kiro Speaker");
    EXPECT_STREQ(serial, "SPK-0007");
    EXPECT_EQ(product, 0x1201);
    EXPECT_EQ(features, 2) << "the low 32 bits of the service's 64-bit value";
    EXPECT_EQ(attributes, 0x30);
    EXPECT_EQ(limit, 512);
    EXPECT_EQ(id, 7);
    ASSERT_EQ(zelAK_getPeerTransactionLimit(peers[1], &limit), 0);
    EXPECT_EQ(limit, 4096) << "limits above 4096 are stored as 4096";
    // A newly listed peer is available when the service says it is connected.
    EXPECT_EQ(stateOf(peers[0]), ZELAK_PEER_STATE_AVAILABLE);
    EXPECT_EQ(stateOf(peers[1]), ZELAK_PEER_STATE_DISCONNECTED);

    EXPECT_EQ(zelAK_client_getPeerCount(client), 2);
    zelAK_peer_t* bands[4] = {};
    EXPECT_EQ(zelAK_client_getPeersWithProductType(client, bands, 4, 0x0402), 1);
    EXPECT_EQ(bands[0], peers[1]);
    EXPECT_EQ(zelAK_client_getPeers(client, nullptr, 0), 0);
    EXPECT_EQ(peer(9), peers[1]) << "listing again updates the same records";
    EXPECT_EQ(zelAK_client_getMaxTxLen(), 4096);
}

// A report that arrives once the service has registered the client, before init returns,
// reaches the application. It is sent when init next takes the framework lock after the
// registration, and handled before init goes on.
TEST_F(AkVelaService, ReportDuringInitIsDelivered) {
    ASSERT_NO_FATAL_FAILURE(startService());
    android::ProcessState::self()->startThreadPool();
    using Self = std::remove_pointer_t<decltype(this)>;
    static Self* self;
    static pthread_t initThread;
    static std::atomic<bool> reached;
    self = this;
    initThread = pthread_self();
    reached = false;
    gOnFrameworkAcquire = [] {
        if (!pthread_equal(pthread_self(), initThread) || Manager::mClientId < 0) return;
        gOnFrameworkAcquire = nullptr;
        reached = true;
        self->control->clientCallbacks()->onAccessoryStateChanged(
            tk::Accessory(9, 0, android::String16("")), Manager::DEVICE_STATE_CONNECTED, 0);
        // Delivered at once, or dropped; the wait bounds the second case.
        eventually([] { return self->rec.count("peer 0 9 4") == 1; }, 2000);
    };
    zelAK_clientCallbacks_t table = Recorder::table();
    zelAK_client_t* client = zelAK_client_init(&table, &rec);
    gOnFrameworkAcquire = nullptr;
    ASSERT_NE(client, nullptr) << log.dump();
    ASSERT_TRUE(reached) << "the library's own calls of the framework lock were not seen";
    EXPECT_TRUE(rec.waitFor("peer 0 9 4", 2000)) << rec.dump() << log.dump();
    zelAK_client_deinit(client);
}

TEST_F(AkVelaService, InitRegistersEveryCallbackInOrder) {
    startService();
    android::ProcessState::self()->startThreadPool();
    zelAK_client_t* client = zelAK_client_init(nullptr, nullptr);
    ASSERT_NE(client, nullptr);
    std::vector<std::string> calls = journal();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "registerClient(binder)");
    EXPECT_EQ(calls[1], "registerDiscoveryCallback(1, binder)");
    EXPECT_EQ(calls[2], "registerDfuCallback(1, binder)");
    EXPECT_EQ(calls[3], "registerBulkDataClientCallback(1, binder)");
    EXPECT_EQ(calls[4], "registerBulkDataServerCallback(1, binder)");
    EXPECT_EQ(calls[5], "getAvailableAccessories(1)");
    zelAK_client_deinit(client);
}

TEST_F(AkVelaService, RegistrationFailuresGiveNoClient) {
    startService();
    android::ProcessState::self()->startThreadPool();
    control->setNextClientId(-2);
    EXPECT_EQ(zelAK_client_init(nullptr, nullptr), nullptr);
    // A feature registration that fails withdraws the client again.
    control->clearJournal();
    control->failCall(I::REGISTERDFUCALLBACK, android::binder::Status::EX_ILLEGAL_STATE, "no");
    EXPECT_EQ(zelAK_client_init(nullptr, nullptr), nullptr);
    std::vector<std::string> calls = journal();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(startsWith(calls[2], "registerDfuCallback("));
    EXPECT_TRUE(startsWith(calls[3], "unregisterClient("));
}

TEST_F(AkVelaClient, ConnectMarksConnectingBeforeTheRequest) {
    zelAK_peer_t* band = peer(9);
    control->failCall(I::CONNECT, android::binder::Status::EX_ILLEGAL_STATE, "busy");
    EXPECT_EQ(zelAK_client_connect(client, band), Manager::STATUS_FAIL_UNSPECIFIED);
    EXPECT_EQ(stateOf(band), ZELAK_PEER_STATE_CONNECTING) << "set even though the service refused";
    control->clearFailures();

    EXPECT_EQ(zelAK_client_connect(client, band), 0);
    EXPECT_TRUE(called("connect(1, Accessory{9,0,\"dummy\"}, 0)"));
    ASSERT_TRUE(rec.waitFor("peer 0 9 4")) << rec.dump();
    EXPECT_EQ(stateOf(band), ZELAK_PEER_STATE_CONNECTED);

    EXPECT_EQ(zelAK_client_disconnect(client, band), 0);
    EXPECT_TRUE(called("disconnect(1, Accessory{9,0,\"a\"})"));
    ASSERT_TRUE(rec.waitFor("peer 0 9 2")) << rec.dump();
}

TEST_F(AkVelaClient, SendDataComesBackWithItsContext) {
    zelAK_peer_t* speaker = peer(7);
    std::vector<uint8_t> bytes(4096, 0x3C);
    zelAK_data_t data{speaker, 5, 4096, bytes.data(), 1};
    ASSERT_EQ(zelAK_client_sendData(client, &data, 77), 0);
    std::string call = callStarting("writeData(1, Accessory{7,0,\"a\"}, 5, 0, [4096 bytes");
    EXPECT_FALSE(call.empty()) << ::testing::PrintToString(journal());
    EXPECT_NE(call.find("], false, true)"), std::string::npos) << call;
    ASSERT_TRUE(rec.waitFor("dataSent 0 77")) << rec.dump();

    data.flag = 0;
    data.length = 3;
    ASSERT_EQ(zelAK_client_sendData(client, &data, 78), 0);
    EXPECT_TRUE(called("writeData(1, Accessory{7,0,\"a\"}, 5, 0, [3c 3c 3c], false, false)"));
    ASSERT_TRUE(rec.waitFor("dataSent 0 78")) << rec.dump();
}

TEST_F(AkVelaClient, SendDataRefusals) {
    zelAK_peer_t* speaker = peer(7);
    std::vector<uint8_t> bytes(4097, 1);
    zelAK_data_t data{speaker, 0, 4097, bytes.data(), 0};
    EXPECT_EQ(zelAK_client_sendData(client, &data, 1), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Data Length Too Large For System 4097 - Max 4096",
                             ANDROID_LOG_DEBUG))
        << log.dump();
    EXPECT_EQ(zelAK_client_sendData(client, nullptr, 1), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Null Data", ANDROID_LOG_ERROR));
    data.length = 4;
    data.bytes = nullptr;
    EXPECT_EQ(zelAK_client_sendData(client, &data, 1), 2);
    EXPECT_TRUE(journal().empty()) << "nothing reached the service";

    // The band is not connected: the service refuses the block, so no sent event will come.
    data = zelAK_data_t{peer(9), 0, 4, bytes.data(), 0};
    EXPECT_EQ(zelAK_client_sendData(client, &data, 9), 3);
    KIROKit_Mutex_Acquire();
    EXPECT_EQ(OSList_Get(client->pendingDataSends), nullptr) << "no context waits for it";
    KIROKit_Mutex_Release();

    // A peer the service reported removed is no longer a handle.
    reportState(7, Manager::DEVICE_STATE_REMOVED);
    ASSERT_TRUE(rec.waitFor("peer 0 7 0")) << rec.dump();
    data = zelAK_data_t{speaker, 0, 4, bytes.data(), 0};
    EXPECT_EQ(zelAK_client_sendData(client, &data, 9), 2);
    EXPECT_EQ(zelAK_client_connect(client, speaker), 2);
    EXPECT_EQ(zelAK_client_bulkDataClientStopTransfer(client, speaker), 1);
}

TEST_F(AkVelaClient, CustomCommands) {
    zelAK_peer_t* speaker = peer(7);
    EXPECT_EQ(zelAK_client_customCommandSubscribe(client, 0x10), 0);
    EXPECT_TRUE(called("subscribeMessage(1, 16)"));
    EXPECT_EQ(zelAK_client_customCommandSubscribe(client, 0x10), 1) << "the service said no";
    EXPECT_EQ(zelAK_client_customCommandUnsubscribe(client, 0x10), 0);

    std::vector<uint8_t> command(255, 0x11);
    EXPECT_EQ(zelAK_client_customCommandSendCommand(client, speaker, 0x22, 255, command.data(), 1,
                                                    5),
              0);
    std::string call = callStarting("sendMessage(1, Accessory{7,0,\"dummy\"}, 34, [255 bytes");
    EXPECT_FALSE(call.empty()) << ::testing::PrintToString(journal());
    EXPECT_NE(call.find("], true)"), std::string::npos);
    ASSERT_TRUE(rec.waitFor("ccSent 7 0 5")) << rec.dump();

    command.resize(256);
    EXPECT_EQ(zelAK_client_customCommandSendCommand(client, speaker, 0x22, 256, command.data(), 0,
                                                    6),
              2);
    EXPECT_TRUE(log.contains("KIRONative", "Data Length Too Large For System 256 - Max 255",
                             ANDROID_LOG_DEBUG));

    control->clientCallbacks()->onMessageReceived(tk::Accessory(7, 0, android::String16("")),
                                                  0x33, std::vector<uint8_t>(300, 0x44));
    ASSERT_TRUE(rec.waitFor("ccReceived 7 51 44")) << rec.dump();

    control->failCall(I::SUBSCRIBEMESSAGE, android::binder::Status::EX_ILLEGAL_STATE, "x");
    EXPECT_EQ(zelAK_client_customCommandSubscribe(client, 0x10), 1);
}

TEST_F(AkVelaClient, FirmwareUpdate) {
    zelAK_peer_t* speaker = peer(7);
    EXPECT_EQ(zelAK_client_getFirmwareInformation(client, speaker), 0);
    ASSERT_TRUE(rec.waitFor("fwInfo 7 v3 n2")) << rec.dump();
    EXPECT_STREQ(rec.firmware.name, "speaker-fw");
    EXPECT_STREQ(rec.firmware.locale, "en_US");
    EXPECT_STREQ(rec.firmware.components[1].name, "app");
    EXPECT_EQ(rec.firmware.components[1].version, 2);

    const std::string signature(70, 's');
    EXPECT_EQ(zelAK_client_startFirmwareUpdateWithSignature(client, speaker, "application-image",
                                                            9, signature.c_str()),
              0);
    EXPECT_TRUE(called("StartComponentUpdate(1, Accessory{7,0,\" \"}, Component{0,\"application-"
                          "ima\"}, 9, \"" + std::string(64, 's') + "\")"));
    ASSERT_TRUE(rec.waitFor("fwConfirmed 7 1")) << rec.dump();
    EXPECT_EQ(zelAK_client_startFirmwareUpdateWithSignature(client, speaker, nullptr, 9, nullptr),
              2);

    std::vector<uint8_t> segment(100, 0x5A);
    EXPECT_EQ(zelAK_client_updateFirmwareComponent(client, speaker, 100, segment.data(), 1234, 8),
              0);
    EXPECT_FALSE(callStarting("UpdateComponent(1, Accessory{7,0,\"dummy\"}, [100 bytes").empty());
    ASSERT_TRUE(rec.waitFor("fwSent 7 0 8")) << rec.dump();
    EXPECT_EQ(zelAK_client_updateFirmwareComponent(client, speaker, 4097, segment.data(), 1, 1), 2);

    zelAK_firmwareInfo_t info{};
    info.version = 5;
    std::strcpy(info.name, "new");
    std::strcpy(info.locale, "fr_FR");
    info.componentCount = 2;
    std::strcpy(info.components[0].name, "c1");
    info.components[0].version = 1;
    std::strcpy(info.components[1].name, "c2");
    info.components[1].version = 2;
    EXPECT_EQ(zelAK_client_commitFirmwareUpdate(client, speaker, &info, 1), 0);
    EXPECT_TRUE(called("CommitFirmware(1, Accessory{7,0,\"\"}, Firmware{5,\"new\",\"fr_FR\","
                          "[Component{1,\"c1\"}, Component{2,\"c2\"}]}, true)"));
    ASSERT_TRUE(rec.waitFor("fwCommitted 7 1")) << rec.dump();
    EXPECT_EQ(zelAK_client_commitFirmwareUpdate(client, speaker, nullptr, 1), 2);
}

// An update that fails is refused, and leaves no context for a real update to pick up: the
// manager answers an empty segment with 5 and a failed call with 1, both of them valid tags.
TEST_F(AkVelaClient, FirmwareUpdateFailuresAreNotTags) {
    zelAK_peer_t* speaker = peer(7);
    EXPECT_EQ(zelAK_client_updateFirmwareComponent(client, speaker, 0, nullptr, 1, 99), 2);
    uint8_t byte = 1;
    EXPECT_EQ(zelAK_client_updateFirmwareComponent(client, speaker, 0, &byte, 1, 98), 2);
    EXPECT_TRUE(callStarting("UpdateComponent").empty());

    ASSERT_EQ(zelAK_client_startFirmwareUpdateWithSignature(client, speaker, "app", 9, nullptr), 0);
    control->failCall(I::UPDATECOMPONENT, android::binder::Status::EX_ILLEGAL_STATE, "refused");
    EXPECT_EQ(zelAK_client_updateFirmwareComponent(client, speaker, 1, &byte, 1, 97), 3);
    EXPECT_TRUE(log.contains("KIRONative", "zelAK_client_updateFirmwareComponent() - Proxy Call Failed"))
        << log.dump();
    control->clearFailures();

    // The service's tags count from 1, so these reuse those a failure would have stored.
    for (int context = 1; context <= 5; ++context)
        ASSERT_EQ(zelAK_client_updateFirmwareComponent(client, speaker, 1, &byte, 1, context), 0);
    for (int context = 1; context <= 5; ++context)
        EXPECT_TRUE(rec.waitFor("fwSent 7 0 " + std::to_string(context))) << rec.dump();
    EXPECT_EQ(rec.count("fwSent 7 0 99") + rec.count("fwSent 7 0 98") + rec.count("fwSent 7 0 97"),
              0u);
}

// Requests the service has no call for pass validation and report 3 without reaching it.
TEST_F(AkVelaClient, RequestsWithoutAServiceCallGiveThree) {
    zelAK_peer_t* speaker = peer(7);
    zelAK_firmwareInfo_t info{};
    uint8_t prefs[10] = {};
    zelAK_segment_t segment{};
    std::strcpy(segment.name, "seg");
    segment.length = 16;
    uint8_t bytes[16] = {};
    uint8_t record[10] = {};
    EXPECT_EQ(zelAK_client_getFirmwareUpdatePreferences(client, speaker, &info, prefs, 10), 3);
    EXPECT_EQ(zelAK_client_updateFirmwareComponentSegment(client, speaker, &segment, bytes), 3);
    EXPECT_EQ(zelAK_client_peerAvailable(client, 1, record, 16, bytes), 3);
    EXPECT_TRUE(journal().empty());

    EXPECT_EQ(zelAK_client_getFirmwareUpdatePreferences(client, speaker, &info, prefs, 2593), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Update Preferences Too Large For System 4097 - Max 4096",
                             ANDROID_LOG_ERROR));
    segment.length = 4001;
    EXPECT_EQ(zelAK_client_updateFirmwareComponentSegment(client, speaker, &segment, bytes), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Data Length Too Large For System 4097 - Max 4096",
                             ANDROID_LOG_DEBUG));
    segment.name[0] = 0;
    EXPECT_EQ(zelAK_client_updateFirmwareComponentSegment(client, speaker, &segment, bytes), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Null Segment Name"));
    EXPECT_EQ(zelAK_client_updateFirmwareComponentSegment(client, speaker, nullptr, bytes), 2);
    EXPECT_TRUE(log.contains("KIRONative",
                             "zelAK_client_updateFirmwareComponentSegment(): Null segment pointer"));
    EXPECT_EQ(zelAK_client_peerAvailable(client, 1, nullptr, 0, nullptr), 2);
    EXPECT_EQ(zelAK_client_peerAvailable(client, 1, record, 4087, bytes), 2);
}

TEST_F(AkVelaClient, Discovery) {
    EXPECT_EQ(zelAK_client_startDiscovery(client, 0, nullptr), 0);
    EXPECT_TRUE(called("startDiscovery(1)"));
    ASSERT_TRUE(rec.waitFor("found 1026")) << rec.dump();
    ASSERT_EQ(rec.discovered.size(), 2u);
    const zelAK_discoveredPeer_t& speaker = rec.discovered[0];
    EXPECT_EQ(speaker.productId, 0x1201);
    EXPECT_STREQ(speaker.name, "Kiro Speaker");
    EXPECT_STREQ(speaker.uuid, "uuid-speaker");
    EXPECT_EQ(speaker.beaconType, 1);
    EXPECT_EQ(speaker.advertisementLength, 6);
    EXPECT_EQ(speaker.rssi, -40);
    const zelAK_discoveredPeer_t& band = rec.discovered[1];
    EXPECT_EQ(band.advertisement[0], 7) << "app id";
    EXPECT_EQ(band.advertisementLength, 2);
    EXPECT_EQ(band.rssi, -71);

    const zelAK_discoveryFilter_t filters[] = {{2, 2}, {7, 99}, {1, 7}};
    EXPECT_EQ(zelAK_client_startDiscovery(client, 3, filters), 0);
    EXPECT_TRUE(called("startDiscoveryWithFilter(1, Filter{categories=[2],apps=[7]})"));
    EXPECT_EQ(zelAK_client_stopDiscovery(client), 0);
    EXPECT_TRUE(called("stopDiscovery(1)"));

    EXPECT_EQ(zelAK_client_startDiscovery(client, 1, nullptr), 2);
    std::vector<zelAK_discoveryFilter_t> many(513, zelAK_discoveryFilter_t{2, 1});
    EXPECT_EQ(zelAK_client_startDiscovery(client, 513, many.data()), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Number of filters is too large 513 - Max 512",
                             ANDROID_LOG_DEBUG));
    EXPECT_EQ(zelAK_client_startDiscovery(client, 512, many.data()), 0);
}

TEST_F(AkVelaClient, DiscoveredPeerByAddress) {
    EXPECT_EQ(zelAK_client_getDiscoveredPeer(client, "00:11:22:33:44:09"), peer(9));
    EXPECT_TRUE(called("getAccessory(\"00:11:22:33:44:09\")"));
    EXPECT_TRUE(log.contains("KIRONative", "zelAK_client_getDiscoveredPeer 9", ANDROID_LOG_INFO));
    EXPECT_EQ(zelAK_client_getDiscoveredPeer(client, "nowhere"), nullptr);

    reportState(9, Manager::DEVICE_STATE_REMOVED);
    ASSERT_TRUE(rec.waitFor("peer 0 9 0"));
    // The record goes once the application has been told.
    ASSERT_TRUE(eventually([&] { return peer(9) == nullptr; }));
    zelAK_peer_t* again = zelAK_client_getDiscoveredPeer(client, "00:11:22:33:44:09");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, peer(9));
    EXPECT_TRUE(log.contains("KIRONative", "peer is null", ANDROID_LOG_INFO));
}

TEST_F(AkVelaClient, BulkDataFromTheAccessory) {
    zelAK_peer_t* speaker = peer(7);
    EXPECT_EQ(zelAK_client_bulkDataClientGetManifest(client, speaker, 3, nullptr), 0);
    EXPECT_TRUE(called("getBulkDataManifest(1, Accessory{7,0,\"\"}, 3, [])"));
    ASSERT_TRUE(rec.waitFor("bdcManifests 7 2")) << rec.dump();
    ASSERT_EQ(rec.entries.size(), 2u);
    EXPECT_EQ(rec.entries[0].manifest.category, 4);
    EXPECT_EQ(rec.entries[0].manifest.identifierLength, 2);
    EXPECT_EQ(rec.entries[1].metadata.length, 1);
    EXPECT_EQ(rec.entries[1].metadata.bytes[0], 9);

    zelAK_manifestOptions_t options{2, {0xAA, 0xBB}};
    EXPECT_EQ(zelAK_client_bulkDataClientGetManifest(client, speaker, 4, &options), 0);
    EXPECT_TRUE(called("getBulkDataManifest(1, Accessory{7,0,\"\"}, 4, [aa bb])"));
    options.length = 17;
    EXPECT_EQ(zelAK_client_bulkDataClientGetManifest(client, speaker, 4, &options), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Invalid manifest options size 17 - Max 16"));

    zelAK_manifest_t wanted{4, 2, {1, 2}, 0};
    EXPECT_EQ(zelAK_client_bulkDataClientRequestTransfer(client, speaker, &wanted, 6, 1), 0);
    EXPECT_TRUE(called("requestBulkData(1, Accessory{7,0,\"\"}, Manifest{4,[01 02],[]}, 6, true)"));
    ASSERT_TRUE(rec.waitFor("bdcState 7 m4:1.2 0")) << rec.dump();
    std::vector<std::string> lines = rec.lines();
    std::vector<std::string> transfer(lines.end() - 3, lines.end());
    EXPECT_EQ(transfer, (std::vector<std::string>{"bdcState 7 m4:1.2 1",
                                                  "bdcData 7 m4:1.2 1 0 4 md0",
                                                  "bdcState 7 m4:1.2 0"}));
    EXPECT_EQ(rec.lastBytes(), (std::vector<uint8_t>{1, 2, 0xb0, 0x0c}));

    zelAK_checksum_t checksum{3, {7, 8, 9}};
    EXPECT_EQ(zelAK_client_bulkDataClientCompleteTransfer(client, speaker, &wanted, &checksum), 0);
    EXPECT_TRUE(called("notifyBulkDataCompleted(1, Accessory{7,0,\"\"}, Manifest{4,[01 02],[]}, [07 08 09])"));
    // A transfer is completed once; the service refuses a second report.
    EXPECT_EQ(zelAK_client_bulkDataClientCompleteTransfer(client, speaker, &wanted, nullptr),
              Manager::STATUS_FAIL_INVALID_PARAM);
    EXPECT_EQ(zelAK_client_bulkDataClientRequestTransfer(client, speaker, &wanted, 6, 1), 0);
    EXPECT_EQ(zelAK_client_bulkDataClientCompleteTransfer(client, speaker, &wanted, nullptr), 0);
    EXPECT_TRUE(called("notifyBulkDataCompleted(1, Accessory{7,0,\"\"}, Manifest{4,[01 02],[]}, [])"));
    checksum.length = 33;
    EXPECT_EQ(zelAK_client_bulkDataClientCompleteTransfer(client, speaker, &wanted, &checksum), 2);
    wanted.identifierLength = 17;
    EXPECT_EQ(zelAK_client_bulkDataClientRequestTransfer(client, speaker, &wanted, 6, 1), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Invalid ID size 17 - Max 16", ANDROID_LOG_DEBUG));
}

TEST_F(AkVelaClient, BulkDataToTheAccessory) {
    zelAK_peer_t* speaker = peer(7);
    zelAK_manifest_t offered{6, 1, {5}, 0};
    zelAK_metadata_t metadata{3, {1, 2, 3}};
    EXPECT_EQ(zelAK_client_bulkDataServerAddManifestEntry(client, &offered, &metadata), 0);
    EXPECT_TRUE(called("addBulkDataManifest(1, Manifest{6,[05],[01 02 03]})"));

    EXPECT_EQ(zelAK_client_bulkDataServerStartTransfer(client, speaker, &offered, 2, 512, nullptr),
              0);
    EXPECT_TRUE(called("startBulkDataTransfer(1, Accessory{7,0,\"\"}, Manifest{6,[05],[]}, 2, 512, [])"));
    EXPECT_EQ(zelAK_client_bulkDataClientStopTransfer(client, speaker), 0);
    ASSERT_TRUE(rec.waitFor("bdsCompleted 7 m6:5 0 4")) << rec.dump();
    rec.clear();

    EXPECT_EQ(zelAK_client_bulkDataServerStartTransfer(client, speaker, &offered, 2, 512, &metadata),
              0);
    EXPECT_TRUE(called("startBulkDataTransfer(1, Accessory{7,0,\"\"}, Manifest{6,[05],[]}, 2, "
                          "512, [01 02 03])"));
    std::vector<uint8_t> chunk(10, 0x77);
    EXPECT_EQ(zelAK_client_bulkDataServerTransferChunk(client, speaker, 10, chunk.data()), 0);
    EXPECT_FALSE(callStarting("sendBulkDataBlock(1, Accessory{7,0,\"\"}, [77 77").empty());
    ASSERT_TRUE(rec.waitFor("bdsChunkSent 7 m6:5 1 0")) << rec.dump();
    EXPECT_EQ(zelAK_client_bulkDataClientStopTransfer(client, speaker), 0);
    ASSERT_TRUE(rec.waitFor("bdsCompleted 7 m6:5 0 4")) << rec.dump();

    EXPECT_EQ(zelAK_client_bulkDataServerNotifyBulkData(client, speaker, &offered), 0);
    ASSERT_TRUE(rec.waitFor("bdsRequested 7 m6:5 0 0")) << rec.dump();

    zelAK_manifestEntry_t entries[3] = {};
    for (int i = 0; i < 3; ++i) {
        entries[i].manifest = zelAK_manifest_t{10 + i, 1, {uint8_t(i)}, 0};
        entries[i].metadata.length = 1;  // category data does not travel with a sent manifest
    }
    EXPECT_EQ(zelAK_client_bulkDataServerSendManifestEntries(client, speaker, 1, 3, entries), 0);
    EXPECT_TRUE(called("sendBulkDataManifest(1, Accessory{7,0,\"\"}, 1, [Manifest{10,[00],[]}, "
                          "Manifest{11,[01],[]}, Manifest{12,[02],[]}])"));
    EXPECT_EQ(zelAK_client_bulkDataServerRemoveManifestEntry(client, &offered), 0);
    EXPECT_TRUE(called("removeBulkDataManifest(1, Manifest{6,[05],[]})"));

    // Bounds, all refused before the service sees anything.
    control->clearJournal();
    std::vector<zelAK_manifestEntry_t> eleven(11);
    EXPECT_EQ(zelAK_client_bulkDataServerSendManifestEntries(client, speaker, 1, 11, eleven.data()),
              2);
    EXPECT_TRUE(log.contains("KIRONative", "Number of entry is too large 11 - Max 10",
                             ANDROID_LOG_DEBUG));
    size_t before = log.lines().size();
    entries[1].manifest.identifierLength = 17;
    EXPECT_EQ(zelAK_client_bulkDataServerSendManifestEntries(client, speaker, 1, 3, entries), 2);
    EXPECT_EQ(log.lines().size(), before) << "an over-long entry is refused without a line";
    metadata.length = 129;
    EXPECT_EQ(zelAK_client_bulkDataServerAddManifestEntry(client, &offered, &metadata), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Invalid metadata size 129 - Max 128", ANDROID_LOG_DEBUG));
    EXPECT_EQ(zelAK_client_bulkDataServerStartTransfer(client, speaker, &offered, 2, 512, &metadata),
              2);
    EXPECT_EQ(zelAK_client_bulkDataServerStartTransfer(client, speaker, &offered, 2, 4097, nullptr),
              2);
    EXPECT_TRUE(log.contains("KIRONative", "Invalid block size 4097 - Max 4096", ANDROID_LOG_DEBUG));
    EXPECT_EQ(zelAK_client_bulkDataServerTransferChunk(client, speaker, 4097, chunk.data()), 2);
    EXPECT_TRUE(log.contains("KIRONative", "Invalid chunk size 4097 - Max 4096", ANDROID_LOG_DEBUG));
    EXPECT_EQ(zelAK_client_bulkDataServerNotifyBulkData(client, speaker, nullptr), 2);
    EXPECT_TRUE(journal().empty());
}

TEST_F(AkVelaClient, ClientNotReady) {
    zelAK_peer_t* speaker = peer(7);
    uint8_t bytes[4] = {};
    zelAK_data_t data{speaker, 0, 4, bytes, 0};
    zelAK_manifest_t manifest{};
    zelAK_firmwareInfo_t info{};
    zelAK_peer_t* peers[4];
    const std::vector<std::function<int(zelAK_client_t*)>> calls = {
        [&](zelAK_client_t* c) { return zelAK_client_connect(c, speaker); },
        [&](zelAK_client_t* c) { return zelAK_client_disconnect(c, speaker); },
        [&](zelAK_client_t* c) { return zelAK_client_sendData(c, &data, 0); },
        [&](zelAK_client_t* c) { return zelAK_client_customCommandSubscribe(c, 1); },
        [&](zelAK_client_t* c) {
            return zelAK_client_customCommandSendCommand(c, speaker, 1, 4, bytes, 0, 0);
        },
        [&](zelAK_client_t* c) { return zelAK_client_getFirmwareInformation(c, speaker); },
        [&](zelAK_client_t* c) { return zelAK_client_commitFirmwareUpdate(c, speaker, &info, 0); },
        [&](zelAK_client_t* c) { return zelAK_client_startDiscovery(c, 0, nullptr); },
        [&](zelAK_client_t* c) { return zelAK_client_stopDiscovery(c); },
        [&](zelAK_client_t* c) {
            return zelAK_client_bulkDataServerAddManifestEntry(c, &manifest, nullptr);
        },
        [&](zelAK_client_t* c) { return zelAK_client_bulkDataClientStopTransfer(c, speaker); },
        [&](zelAK_client_t* c) { return zelAK_client_peerAvailable(c, 0, bytes, 0, nullptr); },
    };
    for (int32_t state : {ZELAK_CLIENT_STATE_RECONNECTING, ZELAK_CLIENT_STATE_FAILED}) {
        akvela::setClientState(client, state);
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i](client), 1) << "call " << i << " in state " << state;
            EXPECT_EQ(calls[i](nullptr), 1) << "call " << i << " without a client";
        }
        EXPECT_EQ(zelAK_client_getPeers(client, peers, 4), 0);
        EXPECT_EQ(zelAK_client_getPeerCount(client), 0);
        EXPECT_EQ(zelAK_client_getDiscoveredPeer(client, "00:11:22:33:44:07"), nullptr);
    }
    EXPECT_GE(log.count("KIRONative", "Client Proxy Not Ready", ANDROID_LOG_ERROR),
              calls.size() * 4);
    EXPECT_TRUE(journal().empty());
    akvela::setClientState(client, ZELAK_CLIENT_STATE_READY);
}

// More accessories than one peer-list reply holds.
class AkVelaManyAccessories : public AkVelaClient {
protected:
    SimConfig config() override {
        SimConfig config = SimConfig::defaults();
        config.accessories.clear();
        for (int i = 0; i < 25; ++i) {
            kiro::sim::SimAccessory a;
            a.deviceId = 100 + i;
            a.productId = i % 2 == 0 ? 0x10 : 0x20;
            a.address = "addr-" + std::to_string(i);
            a.name = "acc-" + std::to_string(i);
            a.connected = i % 3 == 0;
            config.accessories.push_back(a);
        }
        return config;
    }
};

TEST_F(AkVelaManyAccessories, ListsBeyondOneReply) {
    AKClientProxy_message_t m;
    std::memset(&m, 0, sizeof m);
    m.type = AK_REQ_PEERS;
    KIROKit_Mutex_Acquire();
    ASSERT_EQ(AKClientProxy_Send(client->proxy, &m), 1);
    KIROKit_Mutex_Release();
    const size_t stored = m.length;
    const int32_t listed = m.valueB;
    EXPECT_EQ(stored, AK_PEERS_PER_MESSAGE) << "a reply stores only what fits its payload";
    EXPECT_EQ(listed, 25);
    EXPECT_LE(stored * sizeof(zelAK_peer_t), size_t(AK_PROXY_PAYLOAD_LEN));

    zelAK_peer_t* peers[255] = {};
    ASSERT_EQ(zelAK_client_getPeers(client, peers, 255), 25);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(peers[i], peer(uint16_t(100 + i))) << i;
        char name[16];
        ASSERT_EQ(zelAK_getPeerName(peers[i], name), 0);
        EXPECT_EQ(std::string(name), "acc-" + std::to_string(i));
    }
    EXPECT_EQ(zelAK_client_getPeers(client, peers, 3), 3) << "capacity bounds the handles";
    EXPECT_EQ(zelAK_client_getPeerCount(client), 25);
    zelAK_peer_t* evens[20] = {};
    EXPECT_EQ(zelAK_client_getPeersWithProductType(client, evens, 20, 0x10), 8)
        << "of the first 16 peers, eight have the product";
}

TEST_F(AkVelaClient, ServiceLossAndReturn) {
    zelAK_peer_t* speaker = peer(7);
    ASSERT_EQ(zelAK_client_connect(client, speaker), 0);
    ASSERT_TRUE(rec.waitFor("peer 0 7 4")) << rec.dump();
    rec.clear();

    stopService();
    ASSERT_TRUE(rec.waitFor("client 1")) << rec.dump() << log.dump();
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{"peer 3 7 2", "peer 3 7 0", "peer 3 9 0",
                                                     "client 1"}));
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_RECONNECTING);
    EXPECT_EQ(peer(7), nullptr);
    EXPECT_TRUE(log.contains("KIRONative", "Proxy Reconnect Timer Started", ANDROID_LOG_ERROR));
    EXPECT_EQ(zelAK_client_connect(client, speaker), 1);

    rec.clear();
    ASSERT_NO_FATAL_FAILURE(restartService());
    ASSERT_TRUE(rec.waitFor("peer 0 7 1", 20000)) << rec.dump() << log.dump();
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{"client 3", "peer 0 7 1"}))
        << "only peers that read as available are restored";
    EXPECT_TRUE(log.contains("KIRONative", "Proxy Reconnected", ANDROID_LOG_INFO));
    EXPECT_TRUE(log.contains("KIRONative", "RestorePeers() - Restoring Peer Index 0",
                             ANDROID_LOG_INFO));
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_READY);

    // The client works again, with its new registration.
    std::vector<uint8_t> bytes(8, 1);
    zelAK_data_t data{peer(7), 0, 8, bytes.data(), 0};
    ASSERT_EQ(zelAK_client_sendData(client, &data, 41), 0);
    EXPECT_TRUE(rec.waitFor("dataSent 0 41")) << rec.dump();
    EXPECT_FALSE(callStarting("writeData(5, ").empty()) << ::testing::PrintToString(journal());
}

TEST_F(AkVelaClient, ServiceGoneForGood) {
    akvela_testing_setReconnectProbe([](AKClientProxy_t*) { return 0; });
    stopService();
    ASSERT_TRUE(rec.waitFor("client 2", 20000)) << rec.dump() << log.dump();
    EXPECT_EQ(rec.count("client 1"), 1u);
    EXPECT_EQ(rec.count("client 2"), 1u);
    EXPECT_EQ(log.count("KIRONative", "Proxy Failed to Reconnect... Retrying", ANDROID_LOG_ERROR),
              35u);
    EXPECT_EQ(log.count("KIRONative", "Proxy Reconnected max retries"), 1u);
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_FAILED);
    // The timer is gone: nothing more happens.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.count("KIRONative", "Proxy Failed to Reconnect... Retrying"), 35u);
    EXPECT_EQ(zelAK_client_stopDiscovery(client), 1);
}

// The service goes again from inside the application's own ready callback, while the recovery
// still concludes: that loss starts a recovery of its own, which brings the client back again.
TEST_F(AkVelaClient, ServiceLostAgainWhileRecoveryConcludes) {
    // Each restart below runs a program, which must come up within the 36 attempts.
    akvela_testing_setTimings(500, 0);
    stopService();
    ASSERT_TRUE(rec.waitFor("client 1")) << rec.dump() << log.dump();
    rec.clear();
    using Self = std::remove_pointer_t<decltype(this)>;
    static Self* self;
    static std::atomic<bool> killed;
    self = this;
    killed = false;
    KIROKit_Mutex_Acquire();
    client->callbacks.clientStateChanged = [](zelAK_client_t*, void* user, int state) {
        Recorder& r = *static_cast<Recorder*>(user);
        r.add("client " + std::to_string(state));
        if (state != ZELAK_CLIENT_STATE_READY || r.count("client 3") != 1) return;
        // The new service has reported its connection, so its loss is noticed.
        // Written by the pool thread that hears the report, hence read atomically.
        eventually([] { return __atomic_load_n(&currentState, __ATOMIC_ACQUIRE) != 0; });
        self->stopService();
        // Held here until the loss was dealt with, so that it falls inside the conclusion.
        eventually([&r] { return r.lines().size() > 1; });
        killed = true;
    };
    KIROKit_Mutex_Release();
    // The recovery waits for each service to be fully up, so that the callback's kill never
    // meets a start still in progress.
    static std::atomic<bool> allowed;
    allowed = false;
    akvela_testing_setReconnectProbe(
        [](AKClientProxy_t* proxy) { return allowed ? AKClientProxy_Reconnect(proxy) : 0; });

    ASSERT_NO_FATAL_FAILURE(restartService());
    allowed = true;
    ASSERT_TRUE(rec.waitFor("client 1", 20000)) << rec.dump() << log.dump();
    // The callback may still be reaping the service it killed.
    ASSERT_TRUE(eventually([] { return killed.load(); }));
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_RECONNECTING);
    allowed = false;
    ASSERT_NO_FATAL_FAILURE(restartService());
    allowed = true;
    ASSERT_TRUE(rec.waitFor("peer 0 7 1", 20000)) << rec.dump() << log.dump();
    EXPECT_EQ(rec.lines(),
              (std::vector<std::string>{"client 3", "client 1", "client 3", "peer 0 7 1"}));
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_READY);
    EXPECT_FALSE(log.contains("KIRONative", "Failed to create proxy recovery timer")) << log.dump();
    EXPECT_FALSE(log.contains("KIRONative", "Client Proxy Not Ready")) << log.dump();
}

// A loss while the timer is armed gives the service its full count of attempts again.
TEST_F(AkVelaClient, LossWhileReconnectingRestartsTheCount) {
    akvela_testing_setReconnectProbe([](AKClientProxy_t*) { return 0; });
    stopService();
    ASSERT_TRUE(rec.waitFor("client 1")) << rec.dump() << log.dump();
    const char* kRetrying = "Proxy Failed to Reconnect... Retrying";
    ASSERT_TRUE(eventually([&] { return log.count("KIRONative", kRetrying) >= 10; }));
    const size_t before = log.count("KIRONative", kRetrying);
    AKClientProxy_DisconnectedCb(client);
    ASSERT_TRUE(rec.waitFor("client 2", 20000)) << rec.dump() << log.dump();
    EXPECT_GE(log.count("KIRONative", kRetrying) - before, 35u) << "retries after the second loss";
    EXPECT_EQ(rec.count("client 1"), 2u);
    EXPECT_EQ(rec.count("client 2"), 1u);
}

// A loss whose recovery timer cannot start fails the client at once, and says so.
TEST_F(AkVelaClient, RecoveryTimerThatCannotStartFailsTheClient) {
    rec.clear();
    gFailTimerCreate = true;
    AKClientProxy_DisconnectedCb(client);
    gFailTimerCreate = false;
    ASSERT_TRUE(rec.waitFor("client 2")) << rec.dump() << log.dump();
    EXPECT_EQ(rec.count("client 1"), 0u) << rec.dump();
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_FAILED);
    EXPECT_TRUE(log.contains("KIRONative", "Timer Init Failed", ANDROID_LOG_ERROR)) << log.dump();
    EXPECT_TRUE(log.contains("KIRONative", "Failed to create proxy recovery timer",
                             ANDROID_LOG_ERROR));
    EXPECT_FALSE(log.contains("KIRONative", "Proxy Reconnect Timer Started"));
    EXPECT_EQ(zelAK_client_stopDiscovery(client), 1);
}

// The service is back but refuses the new registration: the client fails instead of reporting
// itself ready, and no peer is restored.
TEST_F(AkVelaClient, RegistrationRefusedDuringRecoveryFailsTheClient) {
    akvela_testing_setReconnectProbe([](AKClientProxy_t*) { return 1; });
    control->failCall(I::REGISTERCLIENT, android::binder::Status::EX_ILLEGAL_STATE, "no");
    rec.clear();
    AKClientProxy_DisconnectedCb(client);
    ASSERT_TRUE(rec.waitFor("client 2", 20000)) << rec.dump() << log.dump();
    EXPECT_EQ(rec.count("client 1"), 1u) << rec.dump();
    EXPECT_EQ(rec.count("client 3"), 0u) << rec.dump();
    EXPECT_EQ(rec.count("peer 0 7 1"), 0u) << rec.dump();
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_FAILED);
    EXPECT_TRUE(log.contains("KIRONative", "Proxy_Recovery_Timer_Cb() - Registration Failed",
                             ANDROID_LOG_ERROR))
        << log.dump();
    EXPECT_NE(callStarting("registerClient("), "") << "the registration reached the service";
    EXPECT_EQ(zelAK_client_stopDiscovery(client), 1);
}

// The returned service refuses the client id: the manager reports the service lost again, on the
// recovery's own thread, and that loss's recovery brings the client back.
TEST_F(AkVelaClient, ClientIdRefusedDuringRecoveryIsANewLoss) {
    akvela_testing_setReconnectProbe([](AKClientProxy_t*) { return 1; });
    control->setNextClientId(-2);
    rec.clear();
    AKClientProxy_DisconnectedCb(client);
    ASSERT_TRUE(rec.waitFor("peer 0 7 1", 20000)) << rec.dump() << log.dump();
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{"peer 3 7 0", "peer 3 9 0", "client 1",
                                                     "client 1", "client 3", "peer 0 7 1"}));
    EXPECT_EQ(client->state, ZELAK_CLIENT_STATE_READY);
    EXPECT_EQ(log.count("KIRONative", "Proxy_Recovery_Timer_Cb() - Registration Failed"), 1u);
}

// After deinit the client's peer handles are refused, the service's events for it go nowhere,
// and losing the service starts no recovery.
TEST_F(AkVelaClient, DeinitLeavesNoPeersEventsOrRecovery) {
    zelAK_peer_t* speaker = peer(7);
    ASSERT_NE(speaker, nullptr);
    std::vector<uint8_t> bytes(8, 1);
    zelAK_data_t data{speaker, 0, 8, bytes.data(), 0};
    ASSERT_EQ(zelAK_client_sendData(client, &data, 41), 0);
    ASSERT_TRUE(rec.waitFor("dataSent 0 41")) << rec.dump();
    zelAK_client_deinit(client);
    client = nullptr;
    rec.clear();

    int32_t state = -1;
    EXPECT_NE(zelAK_getPeerState(speaker, &state), 0) << "a freed peer's handle is refused";
    control->clearJournal();
    reportState(7, 1);
    control->clientCallbacks()->onDataReceived(tk::Accessory(7, 0, android::String16("")), 12,
                                               {1, 2, 3});
    control->waitIdle();
    // The state report asks the service for the peer's live fields on a pool thread of this
    // process. Had the service gone before the last of them, that thread would wait out the
    // service lookup's five seconds, past the exit of this process.
    ASSERT_TRUE(eventually([&] { return bool(called("isConnected(7)")); })) << log.dump();
    log.clear();
    stopService();
    EXPECT_TRUE(eventually([&] {
        return log.contains("KIRO_AKClientProxy",
                            "client_state_changed_cb current state = 1, new state = 0");
    })) << log.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(rec.lines().empty()) << rec.dump();
    EXPECT_FALSE(log.contains("KIRONative", "Proxy Reconnect Timer Started")) << log.dump();
}

// The application deinitialises its client from the ready callback of a recovery: the deinit
// does not wait for the recovery it runs inside, and nothing touches the client afterwards.
TEST_F(AkVelaClient, DeinitFromTheRecoveryCallback) {
    akvela_testing_setTimings(500, 0);
    stopService();
    ASSERT_TRUE(rec.waitFor("client 1")) << rec.dump() << log.dump();
    rec.clear();
    static std::atomic<bool> gone;
    gone = false;
    KIROKit_Mutex_Acquire();
    client->callbacks.clientStateChanged = [](zelAK_client_t* c, void* user, int state) {
        static_cast<Recorder*>(user)->add("client " + std::to_string(state));
        if (state != ZELAK_CLIENT_STATE_READY) return;
        zelAK_client_deinit(c);
        gone = true;
    };
    KIROKit_Mutex_Release();
    ASSERT_NO_FATAL_FAILURE(restartService());
    ASSERT_TRUE(eventually([] { return gone.load(); }, 20000)) << rec.dump() << log.dump();
    client = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{"client 3"})) << "no peer is restored";
    EXPECT_FALSE(log.contains("KIRONative", "RestorePeers() - Restoring Peer Index 0"));
}

// ---- Legacy layer -------------------------------------------------------------------------

struct LegacyRecorder {
    static LegacyRecorder* self;
    Recorder lines;
    // Every registered client's callback object hears a relayed event, so a data block reaches
    // entry 4 once for each of them, on binder threads of their own.
    std::mutex flatLock;
    std::vector<uint8_t> flat;
    std::vector<uint8_t> lastFlat() {
        std::lock_guard<std::mutex> guard(flatLock);
        return flat;
    }
    zelAK_client_t* client = nullptr;
    zelAK_peer_t* expectedPeer = nullptr;
    std::string args(zelAK_client_t* c, void* user, zelAK_peer_t* peer) const;
    static AKClient_callbacks_t table() {
        AKClient_callbacks_t t{};
        t.clientStateChanged = [](zelAK_client_t*, void*, int state) {
            self->lines.add("client " + std::to_string(state));
        };
        t.peerStateChanged = [](zelAK_client_t*, void*, int status, zelAK_peer_t* peer, int state) {
            self->lines.add("peer " + std::to_string(status) + " " + std::to_string(peer->id) + " " +
                            std::to_string(state));
        };
        t.dataReceived = [](zelAK_client_t*, void* user, const AKClient_data_t* data) {
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(data);
            {
                std::lock_guard<std::mutex> guard(self->flatLock);
                self->flat.assign(raw, raw + offsetof(AKClient_data_t, data) + data->length);
            }
            self->lines.add("data " + std::to_string(data->peer->id) + " " +
                            std::to_string(data->blockValue) + " " + std::to_string(data->length) +
                            " user " + std::to_string(user != nullptr));
        };
        t.dataSent = [](zelAK_client_t*, void*, int status, int context) {
            self->lines.add("sent " + std::to_string(status) + " " + std::to_string(context));
        };
        t.firmwareInformationReceived = [](zelAK_client_t* c, void* user, zelAK_peer_t* peer,
                                           const zelAK_firmwareInfo_t* info) {
            self->lines.add("fwInfo " + self->args(c, user, peer) + " " +
                            std::to_string(info->version));
        };
        t.firmwareComponentUpdateSent = [](zelAK_client_t* c, void* user, zelAK_peer_t* peer,
                                           int status, int context) {
            self->lines.add("fwSent " + self->args(c, user, peer) + " " + std::to_string(status) +
                            " " + std::to_string(context));
        };
        t.firmwareUpdateConfirmed = [](zelAK_client_t* c, void* user, zelAK_peer_t* peer,
                                       bool confirmed) {
            self->lines.add("fwConfirmed " + self->args(c, user, peer) + " " +
                            std::to_string(confirmed));
        };
        t.firmwareCommitConfirmed = [](zelAK_client_t* c, void* user, zelAK_peer_t* peer,
                                       bool confirmed) {
            self->lines.add("fwCommitted " + self->args(c, user, peer) + " " +
                            std::to_string(confirmed));
        };
        return t;
    }
};
LegacyRecorder* LegacyRecorder::self = nullptr;

// Registers one more legacy client while the clients before it may still hear events on pool
// threads, which read the accessory manager's unlocked static client table that it repoints. A
// function of its own, so that ThreadSanitizer's reports name it (the one entry for it in
// cmake/tsan-suppressions.txt): they name the test body's frame only "TestBody".
zelAK_client_t* registerLegacyClientBesideOthers(AKClient_callbacks_t* table, void* user) {
    return AKClient_Init(table, user);
}

// The legacy table's entries named, so that a line shows which argument went where.
std::string LegacyRecorder::args(zelAK_client_t* c, void* user, zelAK_peer_t* peer) const {
    return std::string(c == client ? "client" : "other") + " " +
           (user == this ? "user" : "other") + " " + (peer == expectedPeer ? "peer" : "other");
}

TEST_F(AkVelaService, LegacyClients) {
    startService();
    android::ProcessState::self()->startThreadPool();
    LegacyRecorder legacy;
    LegacyRecorder::self = &legacy;
    AKClient_callbacks_t table = LegacyRecorder::table();

    zelAK_client_t* plain1 = AKClient_Init(nullptr, nullptr);
    zelAK_client_t* plain2 = registerLegacyClientBesideOthers(nullptr, nullptr);
    ASSERT_NE(plain1, nullptr);
    ASSERT_NE(plain2, nullptr);
    zelAK_client_t* withTable = registerLegacyClientBesideOthers(&table, &legacy);
    ASSERT_NE(withTable, nullptr);
    EXPECT_EQ(registerLegacyClientBesideOthers(&table, &legacy), nullptr);
    EXPECT_TRUE(log.contains("KIRONative",
                             "AKClient_Init() - Shim Users Are Limited To 1 Client With Callbacks "
                             "Per Process",
                             ANDROID_LOG_ERROR));

    // The kit calls the adapter for the client, peer, data and firmware events and nothing
    // else; clients without a table get no callbacks at all.
    using Entry = void (*)(void);
    Entry adapter[20];
    static_assert(sizeof adapter == sizeof withTable->callbacks, "twenty entries");
    std::memcpy(adapter, &withTable->callbacks, sizeof adapter);
    const Entry forwarders[8] = {
        reinterpret_cast<Entry>(zelAK_clientStateChanged),
        reinterpret_cast<Entry>(zelAK_peerStateChanged),
        reinterpret_cast<Entry>(zelAK_dataReceived),
        reinterpret_cast<Entry>(zelAK_dataSent),
        reinterpret_cast<Entry>(zelAK_peerFirmwareInformationChanged),
        reinterpret_cast<Entry>(zelAK_componentUpdateSent),
        reinterpret_cast<Entry>(zelAK_componentUpdateConfirmed),
        reinterpret_cast<Entry>(zelAK_firmwareCommitConfirmed),
    };
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(adapter[i], i < 8 ? forwarders[i] : nullptr) << "adapter entry " << i;
        Entry plain;
        std::memcpy(&plain, reinterpret_cast<const char*>(&plain1->callbacks) + i * sizeof plain,
                    sizeof plain);
        EXPECT_EQ(plain, nullptr) << "entry " << i << " of a client without a table";
    }

    // Each forwarder reaches its own legacy entry with its own arguments.
    zelAK_peer_t stand{};
    stand.id = 7;
    zelAK_peer_t* const somePeer = &stand;
    legacy.client = withTable;
    legacy.expectedPeer = somePeer;
    zelAK_firmwareInfo_t info{};
    info.version = 31;
    zelAK_clientStateChanged(withTable, &legacy, 2);
    zelAK_peerStateChanged(withTable, &legacy, -4, somePeer, 3);
    zelAK_dataSent(withTable, &legacy, -6, 77);
    zelAK_peerFirmwareInformationChanged(withTable, &legacy, somePeer, &info);
    zelAK_componentUpdateSent(withTable, &legacy, somePeer, -8, 91);
    zelAK_componentUpdateConfirmed(withTable, &legacy, somePeer, true);
    zelAK_firmwareCommitConfirmed(withTable, &legacy, somePeer, false);
    EXPECT_EQ(legacy.lines.lines(),
              (std::vector<std::string>{"client 2", "peer -4 7 3", "sent -6 77",
                                        "fwInfo client user peer 31",
                                        "fwSent client user peer -8 91",
                                        "fwConfirmed client user peer 1",
                                        "fwCommitted client user peer 0"}));
    legacy.lines.clear();

    // A data block reaches entry 4 as one flat record with the bytes in line.
    control->clientCallbacks()->onDataReceived(tk::Accessory(7, 0, android::String16("")), 12,
                                               {1, 2, 3, 4, 5});
    ASSERT_TRUE(legacy.lines.waitFor("data 7 12 5 user 1")) << legacy.lines.dump();
    const std::vector<uint8_t> received = legacy.lastFlat();
    ASSERT_EQ(received.size(), offsetof(AKClient_data_t, data) + 5);
    EXPECT_EQ(std::vector<uint8_t>(received.end() - 5, received.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    // A legacy send carries no flag, whatever the bytes behind its header hold.
    zelAK_peer_t* speaker = nullptr;
    zelAK_peer_t* peers[4];
    ASSERT_EQ(AKClient_GetPeers(withTable, peers, 4), 2);
    speaker = peers[0];
    std::vector<uint8_t> storage(sizeof(AKClient_data_t) + 16, 0xFF);
    auto* flat = reinterpret_cast<AKClient_data_t*>(storage.data());
    flat->peer = speaker;
    flat->blockValue = 3;
    flat->length = 16;
    control->clearJournal();
    ASSERT_EQ(AKClient_SendData(withTable, flat, 55), 0);
    std::string call = callStarting("writeData(");
    EXPECT_NE(call.find("], false, false)"), std::string::npos) << call;
    ASSERT_TRUE(legacy.lines.waitFor("sent 0 55")) << legacy.lines.dump();

    // Deinitialising a client without a table leaves the legacy table with its owner.
    AKClient_Deinit(plain1);
    ASSERT_EQ(AKClient_SendData(withTable, flat, 56), 0);
    ASSERT_TRUE(legacy.lines.waitFor("sent 0 56")) << legacy.lines.dump();

    EXPECT_EQ(AKClient_StartDiscovery(), 1);
    EXPECT_EQ(AKClient_StopDiscovery(), 1);
    EXPECT_EQ(AKClient_Connect(withTable, speaker), 0);
    EXPECT_EQ(AKClient_GetFirmwareInformation(withTable, speaker), 0);
    EXPECT_EQ(AKClient_StartFirmwareUpdate(withTable, speaker, "fw", 1), 0);
    EXPECT_EQ(AKClient_DeviceAvailable(withTable, flat, 1, nullptr, 0), 3);
    // What the service sends back is handled before the table changes hands and the service
    // goes. The connection is reported to each of its three clients, and each report asks the
    // service for the peer's live fields on a pool thread: one handled after the service is gone
    // would wait out the service lookup's five seconds, past the end of this test.
    EXPECT_TRUE(eventually([&] { return legacy.lines.count("peer 0 7 4") == 3; }))
        << legacy.lines.dump();
    EXPECT_TRUE(legacy.lines.waitFor("fwInfo client user other 3")) << legacy.lines.dump();
    EXPECT_TRUE(legacy.lines.waitFor("fwConfirmed client user other 1")) << legacy.lines.dump();

    AKClient_Deinit(withTable);
    zelAK_client_t* again = registerLegacyClientBesideOthers(&table, &legacy);
    EXPECT_NE(again, nullptr) << "the table is free again";
    AKClient_Deinit(again);
    AKClient_Deinit(plain2);
}

} // namespace
