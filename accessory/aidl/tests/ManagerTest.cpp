// TalvaneMobileAccessoryManager against the simulated service in a child process: every call
// with what the service received and what came back, every callback reaching its C table, the
// fallbacks and log lines when the service is missing, throws or dies.
#include "WireHelpers.h"

#include <talvane/talvanekiro/ITalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/KiroDiscoveryCallbackProxy.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

#include <kiro_sim/SimAccessoryControl.h>
#include <kiro_sim/SimAccessoryService.h>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>
#include <logcapture/LogCapture.h>
#include <utils/String8.h>

#include <gtest/gtest.h>

#include <android/log.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace talvane::talvanekiro;
using android::sp;
using android::String16;
using android::String8;
using android::binder::Status;
using kiro::sim::SimAccessoryControl;
using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;
using kiro::testing::LogCapture;
using Manager = TalvaneMobileAccessoryManager;

// The service's proxy as a lookup makes it, between its death link and its caching; interposed
// so that a test can hold one lookup there while others run.
std::atomic<void (*)()> gBeforeProxy{nullptr};

sp<ITalvaneMobileAccessoryManager> ITalvaneMobileAccessoryManager::asInterface(
        const sp<android::IBinder>& binder) {
    using Real = sp<ITalvaneMobileAccessoryManager> (*)(const sp<android::IBinder>&);
    static const Real real = reinterpret_cast<Real>(dlsym(
            RTLD_NEXT,
            "_ZN7talvane11talvanekiro30ITalvaneMobileAccessoryManager11asInterfaceERKN7android2spINS2_7IBinderEEE"));
    if (void (*hook)() = gBeforeProxy.load()) hook();
    return real(binder);
}

namespace {

constexpr const char* kTag = "KIRO_NativeManager";

// Holds the first lookup that reaches the proxy step until release(); later ones pass.
struct LookupGate {
    static std::mutex lock;
    static std::condition_variable changed;
    static bool held, released;
    static void hold() {
        std::unique_lock<std::mutex> guard(lock);
        if (held) return;
        held = true;
        changed.notify_all();
        changed.wait(guard, [] { return released; });
    }
    static void waitHeld() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [] { return held; });
    }
    static void release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    LookupGate() {
        held = released = false;
        gBeforeProxy = hold;
    }
    ~LookupGate() {
        gBeforeProxy = nullptr;
        release();
    }
};
std::mutex LookupGate::lock;
std::condition_variable LookupGate::changed;
bool LookupGate::held = false;
bool LookupGate::released = false;

// ---- what the C tables receive ----

std::string text(const String16& s) { return String8(s).string(); }
std::string fmt(const Accessory& a) {
    return "{" + std::to_string(a.getDeviceId()) + "," + std::to_string(a.getProductId()) + "," +
           text(a.getAddress()) + "}";
}
std::string fmt(const std::vector<uint8_t>& v) { return kiro::sim::SimAccessoryService::describe(v); }
std::string fmt(const BulkDataManifest& m) {
    return "M{" + std::to_string(m.getCategory()) + "," + fmt(m.getIdentifier()) + "," +
           fmt(m.getCategorySpecificData()) + "}";
}
std::string fmt(bool b) { return b ? "true" : "false"; }

class Events {
public:
    void add(std::string e) {
        std::lock_guard<std::mutex> guard(mLock);
        mEvents.push_back(std::move(e));
        mChanged.notify_all();
    }
    // True once `e` has arrived (within a generous bound, for loaded machines).
    bool waitFor(const std::string& e, std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, limit, [&] {
            for (const std::string& x : mEvents) {
                if (x == e) return true;
            }
            return false;
        });
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mLock);
        mEvents.clear();
    }
    std::string dump() {
        std::string out;
        for (const std::string& e : all()) out += "  " + e + "\n";
        return out;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mEvents;
};

Events& events() {
    static Events* e = new Events();
    return *e;
}

void clientState(int state) { events().add("client_state(" + std::to_string(state) + ")"); }
void peerState(const Accessory& a, int state, int status) {
    events().add("peer_state(" + fmt(a) + "," + std::to_string(state) + "," + std::to_string(status) + ")");
}
void dataReceived(const Accessory& a, int block, const std::vector<uint8_t>& d) {
    events().add("data_received(" + fmt(a) + "," + std::to_string(block) + "," + fmt(d) + ")");
}
void dataSent(const Accessory& a, int status, int tag) {
    events().add("data_sent(" + fmt(a) + "," + std::to_string(status) + "," + std::to_string(tag) + ")");
}
void messageReceived(const Accessory& a, int type, const std::vector<uint8_t>& d) {
    events().add("message_received(" + fmt(a) + "," + std::to_string(type) + "," + fmt(d) + ")");
}
void messageSent(const Accessory& a, int status, int tag) {
    events().add("message_sent(" + fmt(a) + "," + std::to_string(status) + "," + std::to_string(tag) + ")");
}
void peerFound(const DiscoveredAccessory& d) {
    events().add("peer_found(" + text(d.getUuid()) + "," + text(d.getName()) + "," +
                 std::to_string(d.getBeaconType()) + "," + fmt(d.getAppData()) + "," +
                 std::to_string(d.getRssi()) + ")");
}
void fwInfo(const Accessory& a, const FirmwareInformation& info) {
    std::string components;
    for (const FirmwareComponent& c : info.getComponents()) components += text(c.getName()) + ";";
    events().add("fw_info(" + fmt(a) + "," + std::to_string(info.getVersion()) + "," + text(info.getName()) + "," +
                 text(info.getLocale()) + "," + components + ")");
}
void fwUpdateSent(const Accessory& a, int status, int tag) {
    events().add("fw_update_sent(" + fmt(a) + "," + std::to_string(status) + "," + std::to_string(tag) + ")");
}
void fwUpdateConfirmed(const Accessory& a, bool ok) {
    events().add("fw_update_confirmed(" + fmt(a) + "," + fmt(ok) + ")");
}
void fwCommitConfirmed(const Accessory& a, bool ok) {
    events().add("fw_commit_confirmed(" + fmt(a) + "," + fmt(ok) + ")");
}
void manifestReceived(const Accessory& a, const std::vector<BulkDataManifest>& list) {
    std::string out;
    for (const BulkDataManifest& m : list) out += fmt(m);
    events().add("manifest_received(" + fmt(a) + "," + out + ")");
}
void transferState(const Accessory& a, const BulkDataManifest& m, int state) {
    events().add("transfer_state(" + fmt(a) + "," + fmt(m) + "," + std::to_string(state) + ")");
}
void bulkData(const Accessory& a, const BulkDataManifest& m, int first, int second, const std::vector<uint8_t>& d,
              const std::vector<uint8_t>& meta) {
    events().add("bulk_data(" + fmt(a) + "," + fmt(m) + "," + std::to_string(first) + "," +
                 std::to_string(second) + "," + fmt(d) + "," + fmt(meta) + ")");
}
void dataAvailable(const Accessory& a, const BulkDataManifest& m) {
    events().add("data_available(" + fmt(a) + "," + fmt(m) + ")");
}
void transferRequested(const Accessory& a, const BulkDataManifest& m, int value, bool flag) {
    events().add("transfer_requested(" + fmt(a) + "," + fmt(m) + "," + std::to_string(value) + "," + fmt(flag) +
                 ")");
}
void blockSent(const Accessory& a, const BulkDataManifest& m, int number, int status) {
    events().add("block_sent(" + fmt(a) + "," + fmt(m) + "," + std::to_string(number) + "," +
                 std::to_string(status) + ")");
}
void transferCompleted(const Accessory& a, const BulkDataManifest& m, int status,
                       const std::vector<uint8_t>& sum) {
    events().add("transfer_completed(" + fmt(a) + "," + fmt(m) + "," + std::to_string(status) + "," + fmt(sum) +
                 ")");
}
void manifestRequested(const Accessory& a, int value, const std::vector<uint8_t>& options) {
    events().add("manifest_requested(" + fmt(a) + "," + std::to_string(value) + "," + fmt(options) + ")");
}

zelAK_clientCallbacksAidl_t clientTable = {clientState, peerState,       dataReceived,
                                           dataSent,    messageReceived, messageSent};
zelAK_discoveryCallbacksAidl_t discoveryTable = {peerFound};
zelAK_dfuCallbacksAidl_t dfuTable = {fwInfo, fwUpdateSent, fwUpdateConfirmed, fwCommitConfirmed};
zelAK_bulkDataClientCallbacksAidl_t bulkClientTable = {manifestReceived, transferState, bulkData, dataAvailable};
zelAK_bulkDataServerCallbacksAidl_t bulkServerTable = {transferRequested, blockSent, transferCompleted,
                                                       manifestRequested};

// Polls `condition` until it holds or a generous bound passes.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- fixture ----

const char* const kSpeaker = "{7,4609,00:11:22:33:44:07}";

android::wp<Manager::BinderDeathNotifier> watchDeathHandling(int32_t* clientId);

class KiroAidlManager : public ::testing::Test {
protected:
    // A service still running dies with the fixture; its death is handled on a pool thread,
    // which must be done before this process exits and destroys the manager's static state.
    ~KiroAidlManager() override {
        if (service == nullptr || service->exited()) return;
        int32_t clientId = 0;
        const android::wp<Manager::BinderDeathNotifier> watched = watchDeathHandling(&clientId);
        control.reset();
        service->kill();
        service->wait();
        eventually([&] { return watched.promote() == nullptr; });
    }

    // The pool comes after the sandbox, so that the process's binder state lives in its directory.
    void SetUp() override {
        events().clear();
        // The callback objects log at debug priority, below the platform's default threshold.
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        android::ProcessState::self()->startThreadPool();
    }

    // The service runs as its own program: a process image of its own rather than a fork of this
    // one, whose binder pool threads may hold locks at the moment of a fork.
    void startService() {
        service = std::make_unique<ChildProcess>(ChildProcess::exec(KIRO_ACCESSORY_SERVICE_PATH, {}));
        control = SimAccessoryControl::connect();
        ASSERT_NE(nullptr, control) << "simulated service did not come up";
    }

    // A registered client with all five tables, and a clean journal.
    void registerAll() {
        ASSERT_TRUE(manager->registerClient(&clientTable));
        ASSERT_TRUE(events().waitFor("client_state(1)")) << events().dump();
        ASSERT_TRUE(manager->registerDiscoveryCallback(&discoveryTable));
        ASSERT_TRUE(manager->registerDfuCallback(&dfuTable));
        ASSERT_TRUE(manager->registerBulkDataClientCallback(&bulkClientTable));
        ASSERT_TRUE(manager->registerBulkDataServerCallback(&bulkServerTable));
        control->clearJournal();
    }

    BinderSandbox sandbox;
    LogCapture logs;
    std::unique_ptr<ChildProcess> service;
    std::unique_ptr<SimAccessoryControl> control;
    sp<Manager> manager = new Manager();
};

const Accessory kSpeakerRef(7, 0, String16("a"));
const Accessory kBandRef(9, 0, String16("dummy"));
const BulkDataManifest kManifest({1, 2}, 4);

FirmwareInformation firmwareToCommit() {
    FirmwareInformation info(4, String16("fw"), String16("en"));
    info.addComponent(FirmwareComponent(1, String16("a")));
    return info;
}

std::string str(int v) { return std::to_string(v); }
std::string str(bool v) { return fmt(v); }
std::string str(const std::vector<Accessory>& list) {
    std::string out;
    for (const Accessory& a : list) out += fmt(a);
    return out;
}

struct CallCase {
    const char* name;
    std::function<std::string(Manager&)> call;
    std::string result;
    std::string journal;
    // What the call gives back when the service throws; none when the call has no fallback.
    std::optional<std::string> fallback;
    // The error line logged then, with the tag it goes under.
    std::string logTag;
    std::string logPrefix;
};

std::string ex(const char* name) { return std::string("Exception in ") + name + ": "; }

// The client id is 1 throughout; the rows run in order, which the service's state relies on
// (tags count up, unregisterClient comes last).
std::vector<CallCase> callCases() {
    const std::string spk = "Accessory{7,0,\"a\"}";
    const std::string band = "Accessory{9,0,\"dummy\"}";
    const std::string man = "Manifest{4,[01 02],[]}";
    const std::string nm = kTag;
    return {
            {"getConnectedAccessories", [](Manager& m) { return str(m.getConnectedAccessories()); }, kSpeaker,
             "getConnectedAccessories(1)", "", nm, ex("getConnectedAccessories")},
            {"getAvailableAccessories", [](Manager& m) { return str(m.getAvailableAccessories()); },
             std::string(kSpeaker) + "{9,1026,00:11:22:33:44:09}", "getAvailableAccessories(1)", "", nm,
             ex("getAvailableAccessories")},
            {"connect", [](Manager& m) { return str(m.connect(kBandRef)); }, "0", "connect(1, " + band + ", 0)",
             "1", nm, ex("connect")},
            {"connect_value", [](Manager& m) { return str(m.connect(kBandRef, 4)); }, "0",
             "connect(1, " + band + ", 4)", "1", nm, ex("connect")},
            {"disconnect", [](Manager& m) { return str(m.disconnect(kBandRef)); }, "0",
             "disconnect(1, " + band + ")", "1", nm, ex("disconnect")},
            {"writeData",
             [](Manager& m) {
                 return str(m.writeData(kSpeakerRef, 2, 3, {1, 2, 3}, false, true));
             },
             "1", "writeData(1, " + spk + ", 2, 3, [01 02 03], false, true)", "-1", nm, ex("writeData")},
            {"sendMessage", [](Manager& m) { return str(m.sendMessage(kSpeakerRef, 12, {4})); }, "2",
             "sendMessage(1, " + spk + ", 12, [04], true)", "-1", nm, ex("sendMessage")},
            {"subscribeMessage", [](Manager& m) { return str(m.subscribeMessage(12)); }, "true",
             "subscribeMessage(1, 12)", "false", nm, ex("subscribeMessage")},
            {"unsubscribeMessage", [](Manager& m) { return str(m.unsubscribeMessage(12)); }, "true",
             "unsubscribeMessage(1, 12)", "false", nm, ex("unsubscribeMessage")},
            {"isConnected", [](Manager&) { return str(kSpeakerRef.isConnected()); }, "true", "isConnected(7)",
             "false", "", ex("isConnected")},
            {"registerDiscoveryCallback",
             [](Manager& m) { return str(m.registerDiscoveryCallback(&discoveryTable)); }, "true",
             "registerDiscoveryCallback(1, binder)", "false", nm, ex("registerDiscoveryCallback")},
            {"unregisterDiscoveryCallback", [](Manager& m) { return str(m.unregisterDiscoveryCallback()); },
             "true", "unregisterDiscoveryCallback(1)", "false", nm, ex("unregisterDiscoveryCallback")},
            {"startDiscovery", [](Manager& m) { return str(m.startDiscovery()); }, "0", "startDiscovery(1)", "1",
             nm, ex("startDiscovery")},
            {"startDiscoveryWithFilter",
             [](Manager& m) { return str(m.startDiscovery(AccessoryFilter({2}, {7}))); }, "0",
             "startDiscoveryWithFilter(1, Filter{categories=[2],apps=[7]})", "1", nm,
             ex("startDiscoveryWithFilter")},
            {"stopDiscovery", [](Manager& m) { return str(m.stopDiscovery()); }, "0", "stopDiscovery(1)", "1", nm,
             ex("stopDiscovery")},
            {"registerDfuCallback", [](Manager& m) { return str(m.registerDfuCallback(&dfuTable)); }, "true",
             "registerDfuCallback(1, binder)", "false", nm, ex("registerDfuCallback")},
            {"unregisterDfuCallback", [](Manager& m) { return str(m.unregisterDfuCallback()); }, "true",
             "unregisterDfuCallback(1)", "false", nm, ex("unregisterDfuCallback")},
            {"GetFirmwareInformation", [](Manager& m) { return str(m.GetFirmwareInformation(kSpeakerRef)); }, "0",
             "GetFirmwareInformation(1, " + spk + ")", "1", nm, ex("GetFirmwareInformation")},
            {"StartComponentUpdateWithSignature",
             [](Manager& m) {
                 return str(m.StartComponentUpdateWithSignature(kSpeakerRef, FirmwareComponent(2, String16("app")),
                                                                9, String16("sig")));
             },
             "0", "StartComponentUpdate(1, " + spk + ", Component{2,\"app\"}, 9, \"sig\")", "1", nm,
             ex("StartComponentUpdate")},
            {"UpdateComponentSegment",
             [](Manager& m) {
                 return str(m.UpdateComponentSegment(kSpeakerRef, {5, 5}));
             },
             "3", "UpdateComponent(1, " + spk + ", [05 05])", "1", nm, ex("UpdateComponent")},
            {"CommitFirmware",
             [](Manager& m) { return str(m.CommitFirmware(kSpeakerRef, firmwareToCommit(), true)); }, "0",
             "CommitFirmware(1, " + spk + ", Firmware{4,\"fw\",\"en\",[Component{1,\"a\"}]}, true)", "1", nm,
             ex("CommitFirmware")},
            {"isAccessoryConnected",
             [](Manager& m) { return str(m.isAccessoryConnected(String16("00:11:22:33:44:07"))); }, "true",
             "isAccessoryConnected(\"00:11:22:33:44:07\")", "false", nm, ex("isAccessoryConnected")},
            {"getName", [](Manager&) { return text(kSpeakerRef.getName()); }, "Kiro Speaker",
             "getAccessoryName(7)", "", "", ex("getAccessoryName")},
            {"getSerialNumber", [](Manager&) { return text(kSpeakerRef.getSerialNumber()); }, "SPK-0007",
             "getAccessorySerialNumber(7)", "", "", ex("getAccessorySerialNumber")},
            // The service answers 0x100000002: only the low half comes through.
            {"getFeatures", [](Manager&) { return str(kSpeakerRef.getFeatures()); }, "2",
             "getAccessoryFeatures(7)", "0", "", ex("getAccessoryFeatures")},
            {"getAttributes", [](Manager&) { return str(kSpeakerRef.getAttributes()); }, "48",
             "getAccessoryAttributes(7)", "0", "", ""},
            // No manager method makes this call; the interface does.
            {"getAccessoryFeatureProperties",
             [](Manager&) {
                 FeaturePropertySet set;
                 Status status = Manager::getService()->getAccessoryFeatureProperties(7, &set);
                 android::Parcel p;
                 set.writeToParcel(&p);
                 return std::string(status.isOk() ? "ok" : "failed") + str(int(p.dataSize()));
             },
             "ok20", "getAccessoryFeatureProperties(7)", std::nullopt, "", ""},
            {"getTransactionLimit", [](Manager&) { return str(kSpeakerRef.getTransactionLimit()); }, "512",
             "getTransactionLimit(7)", "0", "", ex("getTransactionLimit")},
            {"getAccessory", [](Manager& m) { return fmt(m.getAccessory(String16("00:11:22:33:44:09"))); },
             "{9,1026,00:11:22:33:44:09}", "getAccessory(\"00:11:22:33:44:09\")", "{0,0,}", nm,
             ex("getAccessory")},
            {"registerBulkDataClientCallback",
             [](Manager& m) { return str(m.registerBulkDataClientCallback(&bulkClientTable)); }, "true",
             "registerBulkDataClientCallback(1, binder)", "false", nm, ex("registerBulkDataClientCallback")},
            {"unregisterBulkDataClientCallback",
             [](Manager& m) { return str(m.unregisterBulkDataClientCallback()); }, "true",
             "unregisterBulkDataClientCallback(1)", "false", nm, ""},
            {"registerBulkDataServerCallback",
             [](Manager& m) { return str(m.registerBulkDataServerCallback(&bulkServerTable)); }, "true",
             "registerBulkDataServerCallback(1, binder)", "false", nm, ex("registerBulkDataServerCallback")},
            {"unregisterBulkDataServerCallback",
             [](Manager& m) { return str(m.unregisterBulkDataServerCallback()); }, "true",
             "unregisterBulkDataServerCallback(1)", "false", nm, ex("unregisterBulkDataServerCallback")},
            {"getBulkDataManifest", [](Manager& m) { return str(m.getBulkDataManifest(kSpeakerRef, 2, {1})); },
             "0", "getBulkDataManifest(1, " + spk + ", 2, [01])", "1", nm, ex("getBulkDataManifest")},
            {"requestBulkDataTransfer",
             [](Manager& m) { return str(m.requestBulkDataTransfer(kSpeakerRef, kManifest)); }, "0",
             "requestBulkData(1, " + spk + ", " + man + ", 0, false)", "1", nm, ex("requestBulkDataTransfer")},
            {"requestBulkDataTransfer_values",
             [](Manager& m) { return str(m.requestBulkDataTransfer(kSpeakerRef, kManifest, 3, true)); }, "0",
             "requestBulkData(1, " + spk + ", " + man + ", 3, true)", "1", nm, ex("requestBulkDataTransfer")},
            {"notifyBulkDataTransferCompleted",
             [](Manager& m) { return str(m.notifyBulkDataTransferCompleted(kSpeakerRef, kManifest, {0xaa})); },
             "0", "notifyBulkDataCompleted(1, " + spk + ", " + man + ", [aa])", "1", nm,
             ex("notifyBulkDataTransferCompleted")},
            {"addBulkDataManifest", [](Manager& m) { return str(m.addBulkDataManifest(kManifest)); }, "0",
             "addBulkDataManifest(1, " + man + ")", "1", nm, ex("addBulkDataManifest")},
            {"removeBulkDataManifest", [](Manager& m) { return str(m.removeBulkDataManifest(kManifest)); }, "0",
             "removeBulkDataManifest(1, " + man + ")", "1", nm, ex("removeBulkDataManifest")},
            {"startBulkDataTransfer",
             [](Manager& m) { return str(m.startBulkDataTransfer(kSpeakerRef, kManifest, 1, 256, {7})); }, "0",
             "startBulkDataTransfer(1, " + spk + ", " + man + ", 1, 256, [07])", "1", nm,
             ex("startBulkDataTransfer")},
            {"sendBulkDataBlock",
             [](Manager& m) {
                 return str(m.sendBulkDataBlock(kSpeakerRef, {1, 2}));
             },
             "0", "sendBulkDataBlock(1, " + spk + ", [01 02])", "1", nm, ex("sendBulkDataBlock")},
            {"stopBulkDataTransfer", [](Manager& m) { return str(m.stopBulkDataTransfer(kSpeakerRef)); }, "0",
             "stopBulkDataTransfer(1, " + spk + ")", "1", nm, ex("stopBulkDataTransfer")},
            {"notifyBulkDataAvailable",
             [](Manager& m) { return str(m.notifyBulkDataAvailable(kSpeakerRef, kManifest)); }, "0",
             "notifyBulkDataAvailable(1, " + spk + ", " + man + ")", "1", nm, ex("notifyBulkDataAvailable")},
            {"sendBulkDataManifest",
             [](Manager& m) {
                 return str(m.sendBulkDataManifest(kSpeakerRef, 2, {kManifest, kManifest}));
             },
             "0", "sendBulkDataManifest(1, " + spk + ", 2, [" + man + ", " + man + "])", "1", nm,
             ex("sendBulkDataManifest")},
            {"unregisterClient", [](Manager& m) { return str(m.unregisterClient()); }, "true",
             "unregisterClient(1)", "false", nm, ex("unregisterClient")},
    };
}

TEST_F(KiroAidlManager, EveryCallReachesTheServiceAndReturnsItsAnswer) {
    startService();
    ASSERT_TRUE(manager->registerClient(&clientTable));
    EXPECT_EQ(1, Manager::mClientId);
    EXPECT_EQ(std::vector<std::string>{"registerClient(binder)"}, control->journal());
    std::vector<CallCase> cases = callCases();
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        control->clearJournal();
        EXPECT_EQ(c.result, c.call(*manager));
        EXPECT_EQ(std::vector<std::string>{c.journal}, control->journal());
    }
    EXPECT_EQ(0u, logs.linesWithTag(kTag).size()) << logs.dump();
}

TEST_F(KiroAidlManager, EveryCallbackReachesItsTableEntry) {
    startService();
    registerAll();
    const std::string spk = "{7,4609,00:11:22:33:44:07}";
    const std::string band = "{9,1026,00:11:22:33:44:09}";
    const std::string m = "M{4,[01 02],[]}";

    manager->connect(kBandRef);
    manager->disconnect(kBandRef);
    int dataTag = manager->writeData(kSpeakerRef, 0, 0, {1}, false, false);
    int messageTag = manager->sendMessage(kSpeakerRef, 3, {2});
    manager->startDiscovery();
    manager->startDiscovery(AccessoryFilter({}, {7}));
    manager->GetFirmwareInformation(kSpeakerRef);
    manager->StartComponentUpdateWithSignature(kSpeakerRef, FirmwareComponent(1, String16("b")), 0, String16());
    int segmentTag = manager->UpdateComponentSegment(kSpeakerRef, {9});
    manager->CommitFirmware(kSpeakerRef, firmwareToCommit(), false);
    manager->getBulkDataManifest(kSpeakerRef, 0, {});
    manager->requestBulkDataTransfer(kSpeakerRef, kManifest);
    manager->startBulkDataTransfer(kSpeakerRef, kManifest, 0, 64, {});
    manager->sendBulkDataBlock(kSpeakerRef, {1, 2, 3});
    manager->stopBulkDataTransfer(kSpeakerRef);
    manager->notifyBulkDataAvailable(kSpeakerRef, kManifest);
    // The callbacks no call of this client causes, sent as the service would send them.
    Accessory speaker(7, 4609, String16("00:11:22:33:44:07"));
    control->clientCallbacks()->onDataReceived(speaker, 5, {0xde, 0xad});
    control->clientCallbacks()->onMessageReceived(speaker, 12, {0x01});
    control->bulkDataClientCallbacks()->onDataAvailable(speaker, kManifest);
    control->bulkDataServerCallbacks()->onManifestRequested(speaker, 6, {0x0f});
    control->clientCallbacks()->onServiceConnectionChanged(0);
    control->waitIdle();

    const std::string expected[] = {
            "peer_state(" + band + ",3,0)",
            "peer_state(" + band + ",2,0)",
            "data_sent(" + spk + ",0," + std::to_string(dataTag) + ")",
            "message_sent(" + spk + ",0," + std::to_string(messageTag) + ")",
            "peer_found(uuid-speaker,Kiro Speaker,1,[],-40)",
            "peer_found(uuid-band,Kiro Band,2,[01 02],-71)",
            "fw_info(" + spk + ",3,speaker-fw,en_US,boot;app;)",
            "fw_update_confirmed(" + spk + ",true)",
            "fw_update_sent(" + spk + ",0," + std::to_string(segmentTag) + ")",
            "fw_commit_confirmed(" + spk + ",false)",
            "manifest_received(" + spk + ",M{4,[01 02],[]}M{5,[03],[09]})",
            "transfer_state(" + spk + "," + m + ",1)",
            "bulk_data(" + spk + "," + m + ",0,1,[01 02 b0 0c],[])",
            "transfer_state(" + spk + "," + m + ",0)",
            "block_sent(" + spk + "," + m + ",1,0)",
            "transfer_completed(" + spk + "," + m + ",0,[56 cf 37 ab])",
            "transfer_requested(" + spk + "," + m + ",0,false)",
            "data_received(" + spk + ",5,[de ad])",
            "message_received(" + spk + ",12,[01])",
            "data_available(" + spk + "," + m + ")",
            "manifest_requested(" + spk + ",6,[0f])",
            "client_state(0)",
    };
    for (const std::string& e : expected) EXPECT_TRUE(events().waitFor(e)) << e << "\n" << events().dump();
    // Only the band is found by the filtered scan: twice in all, not three times.
    size_t bands = 0;
    for (const std::string& e : events().all()) bands += e.rfind("peer_found(uuid-band", 0) == 0;
    EXPECT_EQ(2u, bands);

    EXPECT_TRUE(logs.contains("KIRO_CallbackProxy", "onServiceConnectionChanged 1 ", ANDROID_LOG_DEBUG));
    for (const char* name :
         {"onAccessoryStateChanged", "onDataSent", "onDataReceived", "onMessageSent", "onMessageReceived"}) {
        EXPECT_TRUE(logs.contains("KIRO_CallbackProxy", name, ANDROID_LOG_DEBUG)) << name;
    }
    for (const char* name :
         {"onAccessoryFound", "onManifestReceived", "onTransferStateChanged", "onDataReceived", "onDataAvailable",
          "onTransferRequested", "onBlockSent", "onTransferCompleted", "onManifestRequested"}) {
        EXPECT_TRUE(logs.contains("KiroCallbackProxy", name, ANDROID_LOG_DEBUG)) << name;
    }
}

// A service that throws: every call gives its fallback after one error line with the status.
TEST_F(KiroAidlManager, ServiceExceptionsGiveFallbacksAndLogLines) {
    startService();
    registerAll();
    control->failCall(0, Status::EX_ILLEGAL_STATE, "scripted");
    const std::string statusText = "Status(-5, EX_ILLEGAL_STATE): 'scripted'";
    for (const CallCase& c : callCases()) {
        if (!c.fallback) continue;
        SCOPED_TRACE(c.name);
        logs.clear();
        EXPECT_EQ(*c.fallback, c.call(*manager));
        // A line logged without a tag carries the program's name.
        const std::string tag = c.logTag.empty() ? program_invocation_short_name : c.logTag;
        EXPECT_EQ(1u, logs.count(tag, c.logPrefix + statusText, ANDROID_LOG_ERROR)) << logs.dump();
    }
    logs.clear();
    EXPECT_FALSE(manager->registerClient(&clientTable));
    EXPECT_TRUE(logs.contains(kTag, "Exception in registerClient: " + statusText, ANDROID_LOG_ERROR))
            << logs.dump();
}

TEST_F(KiroAidlManager, NullRecordInReplyGivesTheDefaultAccessory) {
    startService();
    registerAll();
    control->returnNullRecord(ITalvaneMobileAccessoryManager::GETACCESSORY);
    Accessory a = manager->getAccessory(String16("00:11:22:33:44:07"));
    EXPECT_EQ(0, a.getDeviceId());
    EXPECT_EQ(1u, logs.countContaining(kTag, "Exception in getAccessory: ")) << logs.dump();
}

TEST_F(KiroAidlManager, RefusedClientIdKeepsTheClientUnregistered) {
    startService();
    control->setNextClientId(-2);
    EXPECT_FALSE(manager->registerClient(&clientTable));
    EXPECT_EQ(-1, Manager::mClientId);
    EXPECT_TRUE(events().waitFor("client_state(0)")) << events().dump();
    // The service is still there; a second try is accepted.
    EXPECT_TRUE(manager->registerClient(&clientTable));
    EXPECT_EQ(1, Manager::mClientId);
}

TEST_F(KiroAidlManager, EmptyDataIsRefusedWithoutATransaction) {
    startService();
    registerAll();
    EXPECT_EQ(-1, manager->writeData(kSpeakerRef, 0, 0, {}, false, false));
    EXPECT_EQ(-1, manager->sendMessage(kSpeakerRef, 1, {}));
    EXPECT_EQ(Manager::STATUS_FAIL_INVALID_PARAM, manager->UpdateComponentSegment(kSpeakerRef, {}));
    EXPECT_TRUE(control->journal().empty());
}

TEST_F(KiroAidlManager, NullTablesAreRefused) {
    startService();
    EXPECT_FALSE(manager->registerClient(nullptr));
    EXPECT_TRUE(logs.contains(kTag, "registerClient callback is nullptr", ANDROID_LOG_DEBUG));
    ASSERT_TRUE(manager->registerClient(&clientTable));
    control->clearJournal();
    EXPECT_FALSE(manager->registerDiscoveryCallback(nullptr));
    EXPECT_FALSE(manager->registerDfuCallback(nullptr));
    EXPECT_FALSE(manager->registerBulkDataClientCallback(nullptr));
    EXPECT_FALSE(manager->registerBulkDataServerCallback(nullptr));
    for (const char* line :
         {"registerDiscoveryCallback callback is nullptr", "registerDfuCallback callback is nullptr",
          "registerBulkDataClientCallback callback is nullptr",
          "registerBulkDataServerCallback callback is nullptr"}) {
        EXPECT_TRUE(logs.contains(kTag, line, ANDROID_LOG_DEBUG)) << line;
    }
    EXPECT_TRUE(control->journal().empty());
}

// The manager's death notifier, to learn when the handling of a service death is over: the
// handling holds the notifier to its end, so it is over once the notifier is gone; and the client
// id as it was. Read before this test kills the service; the death notice that then clears both
// on a pool thread follows through the kill of another process, which ThreadSanitizer cannot see
// (the one entry for this function in cmake/tsan-suppressions.txt).
android::wp<Manager::BinderDeathNotifier> watchDeathHandling(int32_t* clientId) {
    *clientId = Manager::mClientId;
    return Manager::mBinderDeathNotifier;
}

// True once a death notice has dropped the notifier. Read while the notice may run on a pool
// thread: the state has no accessor that takes the manager's lock, so the read races with the
// reset that it waits for (the one entry for this function in cmake/tsan-suppressions.txt).
bool deathNoticeHandled() { return Manager::mBinderDeathNotifier == nullptr; }

// kill -9 of the service: the client table hears of it, the client id is dropped, and the next
// call finds the service that took its place.
TEST_F(KiroAidlManager, ServiceDeathResetsTheConnection) {
    startService();
    registerAll();
    int32_t clientIdBefore = 0;
    const android::wp<Manager::BinderDeathNotifier> notifier = watchDeathHandling(&clientIdBefore);
    EXPECT_EQ(1, clientIdBefore);
    service->kill(SIGKILL);
    service->wait();
    EXPECT_TRUE(events().waitFor("client_state(0)")) << events().dump();
    EXPECT_TRUE(logs.waitFor(kTag, "The KiroService has died. Aborting."));
    // The table hears of the loss before the state is dropped, so the state may trail a little:
    // it is dropped once the notifier, which the death handling holds to its end, is gone.
    EXPECT_TRUE(eventually([&] { return notifier.promote() == nullptr; }));
    EXPECT_EQ(nullptr, Manager::mService);
    EXPECT_EQ(-1, Manager::mClientId);
    // The service manager hears of the death on its own; until it has, a lookup could still
    // hand out the dead service's entries.
    EXPECT_TRUE(eventually([] {
        auto sm = android::defaultServiceManager();
        return sm->checkService(String16(kiro::sim::kServiceName)) == nullptr &&
               sm->checkService(String16(kiro::sim::kControlServiceName)) == nullptr;
    }));

    startService();
    // The new service never gave out the old id: the call reaches it without one, and is refused
    // until the client registers again.
    EXPECT_EQ("", str(manager->getConnectedAccessories()));
    EXPECT_EQ(std::vector<std::string>{"getConnectedAccessories(-1)"}, control->journal());
    EXPECT_TRUE(manager->registerClient(&clientTable));
    EXPECT_EQ(1, Manager::mClientId);
    EXPECT_EQ(std::string(kSpeaker), str(manager->getConnectedAccessories()));
}

// Two first lookups: the one that links first but caches second hands back the cached proxy
// and drops its own death link.
TEST_F(KiroAidlManager, LosingLookupDropsItsDeathLink) {
    startService();
    sp<ITalvaneMobileAccessoryManager> slow;
    {
        LookupGate gate;
        std::thread loser([&slow] { slow = Manager::getService(); });
        LookupGate::waitHeld();
        sp<ITalvaneMobileAccessoryManager> fast = Manager::getService();
        ASSERT_NE(nullptr, fast);
        LookupGate::release();
        loser.join();
        EXPECT_EQ(fast, slow) << "the losing lookup hands back the cached proxy";
        EXPECT_EQ(fast, Manager::mService);
    }
    // One death link is left: taking it away succeeds once, and then none is found. (A kept link
    // never reports twice here, since its notifier is gone after the first report; it stays
    // behind on the proxy instead, one more for every lost race.)
    sp<android::IBinder> binder = android::IInterface::asBinder(Manager::mService);
    sp<Manager::BinderDeathNotifier> notifier = Manager::mBinderDeathNotifier;
    ASSERT_NE(nullptr, notifier);
    ASSERT_EQ(android::OK, binder->unlinkToDeath(notifier));
    EXPECT_EQ(android::NAME_NOT_FOUND, binder->unlinkToDeath(notifier));
    ASSERT_EQ(android::OK, binder->linkToDeath(notifier));

    registerAll();
    int32_t clientIdBefore = 0;
    const android::wp<Manager::BinderDeathNotifier> watched = watchDeathHandling(&clientIdBefore);
    notifier.clear();
    service->kill(SIGKILL);
    service->wait();
    EXPECT_TRUE(events().waitFor("client_state(0)")) << events().dump();
    // The state is dropped by the time the notifier, which the death handling holds, is gone.
    EXPECT_TRUE(eventually([&] { return watched.promote() == nullptr; }));
    EXPECT_EQ(nullptr, Manager::mService);
    EXPECT_EQ(-1, Manager::mClientId);
}

// A death between a lookup's link and its caching: the dead proxy is not cached, and the next
// call looks up the service that took its place.
TEST_F(KiroAidlManager, DeathDuringALookupIsNotCached) {
    startService();
    {
        LookupGate gate;
        std::thread lookup([] { Manager::getService(); });
        LookupGate::waitHeld();
        service->kill(SIGKILL);
        service->wait();
        // The notice logs before it resets; the lookup goes on once the reset is done.
        EXPECT_TRUE(eventually(deathNoticeHandled));
        LookupGate::release();
        lookup.join();
    }
    EXPECT_EQ(nullptr, Manager::mService);
    EXPECT_TRUE(eventually([] {
        return android::defaultServiceManager()->checkService(String16(kiro::sim::kServiceName)) ==
               nullptr;
    }));
    startService();
    EXPECT_TRUE(manager->registerClient(&clientTable));
    EXPECT_EQ(std::string(kSpeaker), str(manager->getConnectedAccessories()));
}

// The service manager hears of a death on its own, one name at a time; until it has dropped both,
// a lookup (of the service or of its control) could still hand out the dead process's entries.
bool deadServiceForgotten() {
    auto sm = android::defaultServiceManager();
    return sm->checkService(String16(kiro::sim::kServiceName)) == nullptr &&
           sm->checkService(String16(kiro::sim::kControlServiceName)) == nullptr;
}

// A death report from a notifier that is no longer the current one (a link that a losing lookup
// had not dropped yet, reporting the old death late) leaves the connection made since, and its
// client, alone.
TEST_F(KiroAidlManager, StaleDeathNoticeLeavesTheNewConnection) {
    startService();
    registerAll();
    int32_t clientIdBefore = 0;
    const sp<Manager::BinderDeathNotifier> stale = watchDeathHandling(&clientIdBefore).promote();
    ASSERT_NE(nullptr, stale);
    service->kill(SIGKILL);
    service->wait();
    ASSERT_TRUE(eventually(deathNoticeHandled));
    ASSERT_TRUE(eventually(deadServiceForgotten));

    startService();
    ASSERT_TRUE(manager->registerClient(&clientTable));
    const sp<ITalvaneMobileAccessoryManager> current = Manager::mService;
    ASSERT_NE(nullptr, current);
    ASSERT_NE(stale, Manager::mBinderDeathNotifier);
    events().clear();
    stale->binderDied(nullptr);
    EXPECT_EQ(std::vector<std::string>{}, events().all()) << "the new connection's client hears of no loss";
    EXPECT_EQ(current, Manager::mService);
    EXPECT_EQ(1, Manager::mClientId);
    EXPECT_NE(nullptr, Manager::mBinderDeathNotifier);
    control->clearJournal();
    EXPECT_EQ(std::string(kSpeaker), str(manager->getConnectedAccessories()));
    EXPECT_EQ(std::vector<std::string>{"getConnectedAccessories(1)"}, control->journal()) << "no new lookup";
}

// Callers on several threads while the service dies and another takes its place: the static
// state they share with the death notice is read and reset under one lock (a ThreadSanitizer
// build reports any access outside it), every call ends with an answer or its fallback, and the
// reset lands once, with nothing registering the client again behind its back.
TEST_F(KiroAidlManager, CallersDuringADeath) {
    startService();
    registerAll();
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> callers;
    for (int n = 0; n < 3; ++n) {
        callers.emplace_back([&] {
            while (!stop.load()) {
                manager->writeData(kSpeakerRef, 1, 0, {1}, false, false);
                manager->getConnectedAccessories();
                ++calls;
            }
        });
    }
    // Some calls are under way before the death.
    ASSERT_TRUE(eventually([&] { return calls.load() >= 6; }));
    int32_t clientIdBefore = 0;
    const android::wp<Manager::BinderDeathNotifier> watched = watchDeathHandling(&clientIdBefore);
    EXPECT_EQ(1, clientIdBefore);
    service->kill(SIGKILL);
    service->wait();
    EXPECT_TRUE(eventually([&] { return watched.promote() == nullptr; }));
    EXPECT_TRUE(events().waitFor("client_state(0)")) << events().dump();
    // The callers' lookups find the new service once the service manager has let go of the dead
    // one; they keep it busy for a while.
    EXPECT_TRUE(eventually(deadServiceForgotten));
    startService();
    // Read while the callers still run, before the journal grows too long for one reply.
    std::vector<std::string> journal;
    EXPECT_TRUE(eventually([&] {
        journal = control->journal();
        return journal.size() >= 12;
    }));
    stop = true;
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(-1, Manager::mClientId);
    // The new service never gave out an id, and heard none.
    for (const std::string& call : journal) {
        EXPECT_TRUE(call.rfind("writeData(-1, ", 0) == 0 || call == "getConnectedAccessories(-1)") << call;
    }
}

// A death notice that arrives once the client process has begun to exit, after the manager's
// static state was destroyed, leaves that state alone, and so does a call made then: the client
// exits cleanly. The client is a program of its own, whose exit this process can watch.
TEST_F(KiroAidlManager, DeathNoticeAtExitLeavesTheStateAlone) {
    startService();
    ChildProcess client = ChildProcess::exec(KIRO_EXIT_CLIENT_PATH, {});
    EXPECT_EQ(0, client.wait());
}

// No service at all: nothing is sent, the connection entry hears 0, and no call logs an
// exception it never had.
TEST_F(KiroAidlManager, MissingServiceGivesFallbacksQuietly) {
    EXPECT_FALSE(manager->registerClient(&clientTable));
    EXPECT_TRUE(events().waitFor("client_state(0)"));
    EXPECT_TRUE(logs.contains(kTag, "binder is nullptr", ANDROID_LOG_ERROR));
    logs.clear();
    // Each lookup waits for the service manager's limit, so the calls here are few.
    EXPECT_FALSE(manager->registerDiscoveryCallback(&discoveryTable));
    EXPECT_EQ(nullptr, KiroDiscoveryCallbackProxy::mCallback);
    EXPECT_FALSE(manager->isServiceAvailable());
    EXPECT_TRUE(logs.contains(kTag, "isServiceAvailable", ANDROID_LOG_ERROR));
    EXPECT_EQ(0u, logs.countContaining(kTag, "Exception")) << logs.dump();
}

// Callers that find no service wait for their lookups side by side, not one behind another:
// three of them end well within twice the service manager's 5 s wait (queued, they take three).
TEST_F(KiroAidlManager, LookupsWithoutAServiceDoNotQueue) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([this] {
            EXPECT_EQ(Manager::STATUS_FAIL_UNSPECIFIED, manager->startDiscovery());
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(3u, logs.count(kTag, "binder is nullptr", ANDROID_LOG_ERROR)) << logs.dump();
}

// The program the demo starts serves the accessories given on its command line.
TEST_F(KiroAidlManager, ServiceProgramServesItsCommandLine) {
    ChildProcess program = ChildProcess::exec(KIRO_ACCESSORY_SERVICE_PATH,
                                              {"--accessory", "3,0x44,aa:bb,Lamp,LMP-3,0x5,6,100,1"});
    control = SimAccessoryControl::connect();
    ASSERT_NE(nullptr, control);
    ASSERT_TRUE(manager->registerClient(&clientTable));
    std::vector<Accessory> list = manager->getAvailableAccessories();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("{3,68,aa:bb}", fmt(list[0]));
    EXPECT_EQ("Lamp", text(list[0].getName()));
    EXPECT_EQ("LMP-3", text(list[0].getSerialNumber()));
    EXPECT_EQ(5, list[0].getFeatures());
    EXPECT_EQ(100, list[0].getTransactionLimit());
    EXPECT_TRUE(list[0].isConnected());

    ChildProcess bad = ChildProcess::exec(KIRO_ACCESSORY_SERVICE_PATH, {"--accessory", "3,x"});
    EXPECT_EQ(2, bad.wait());

    // The program's death is handled on a pool thread, which must be done before this process
    // exits and destroys the manager's static state under it.
    int32_t clientId = 0;
    const android::wp<Manager::BinderDeathNotifier> watched = watchDeathHandling(&clientId);
    control.reset();
    program.kill();
    program.wait();
    EXPECT_TRUE(eventually([&] { return watched.promote() == nullptr; }));
}

}  // namespace
