/*
 * Drives the simulated accessory stack from both sides: the zelKIRO tables are called as a client
 * would call them, while kiro::sim scripts the answers and shows what was recorded. The stack's
 * state is shared by the whole process, so the fixture resets it around each test. Within a test
 * the order matters: tables are initialised first, then a client is registered and a handle made
 * known, and only then do calls naming them succeed. One list of callable entries lets a single
 * test put the same id and handle pairs to many entries at once.
 */
#include <kiro_sim/KiroSim.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using kiro::sim::Call;

// Collects what the two callbacks below observe. Both append to the same thread list, so its order
// is the order of delivery across both kinds of callback.
struct Seen {
    // Callbacks write on the stack's callback thread while the test body reads on its own, so each
    // access to the lists takes this lock.
    std::mutex lock;
    std::vector<int> events;
    std::vector<std::thread::id> threads;
    std::vector<int> sentTags;
};
// Global because the callbacks are plain functions that ignore their first argument. The fixture's
// reset does not empty it, and the test that reads it compares exact contents, so other tests must
// not let these callbacks fire.
Seen gSeen;

void onThreadEvent(void*, int event) {
    std::lock_guard<std::mutex> guard(gSeen.lock);
    gSeen.events.push_back(event);
    gSeen.threads.push_back(std::this_thread::get_id());
}

// Only the tag is kept from the arguments; it is enough to recognise the one delivery a test fires
// by hand.
void onDataSent(void*, uint8_t, uint16_t, zelKIRO_status_t, uint8_t tag) {
    std::lock_guard<std::mutex> guard(gSeen.lock);
    gSeen.sentTags.push_back(tag);
    gSeen.threads.push_back(std::this_thread::get_id());
}

// Resetting on both sides gives each test a stack without inits, clients or scripted results. The
// reset in TearDown also ends the callback thread when a fatal assertion left the test body early,
// since TearDown still runs then.
class KiroStackTest : public ::testing::Test {
protected:
    void SetUp() override { kiro::sim::reset(); }
    void TearDown() override { kiro::sim::reset(); }
};

TEST_F(KiroStackTest, CallbackThreadStartsAtInitAndCarriesEveryCallback) {
    EXPECT_FALSE(kiro::sim::runOnCallbackThread([] {})) << "no thread before init";
    {
        // The set goes out of scope at once: the stack must have copied it.
        zelKIRO_stackCallbacks_t set{};
        set.thread_event_cb = onThreadEvent;
        set.data_sent_cb = onDataSent;
        ASSERT_EQ(0, zelKIRO_getStackInterfaces()->init(&set, 0));
        // Wiping the set makes a stack that merely kept the pointer fail visibly: it would find
        // null callbacks instead of perhaps still reading the old values from the dead stack slot.
        std::memset(&set, 0, sizeof set);
    }
    ASSERT_TRUE(kiro::sim::callbackThreadRunning());
    // The callback is fetched from the stack's own copy and called on the callback thread. Tag 42
    // is the value looked for in sentTags below.
    ASSERT_TRUE(kiro::sim::runOnCallbackThread(
        [] { kiro::sim::callbacks().stack.data_sent_cb(nullptr, 1, 2, 0, 42); }));
    std::thread::id other;
    // Must run before stopCallbackThread: a thread id may be reused once its thread has ended, so
    // the two ids are only sure to differ while the callback thread is alive. The call waits for
    // the lambda, so the local can be captured by reference and read afterwards.
    kiro::sim::runOnOtherThread([&] { other = std::this_thread::get_id(); });
    // Waits for the thread to finish, so the ended event is already recorded when the lists are
    // compared.
    kiro::sim::stopCallbackThread();
    EXPECT_FALSE(kiro::sim::callbackThreadRunning());

    std::lock_guard<std::mutex> guard(gSeen.lock);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<int>{ZELKIRO_THREAD_EVENT_STARTED, ZELKIRO_THREAD_EVENT_ENDED}),
              gSeen.events);
    EXPECT_EQ(std::vector<int>{42}, gSeen.sentTags);
    // One id each for the start event, the sent tag and the end event, in that order. Fatal on
    // mismatch because the lines below index all three.
    ASSERT_EQ(3u, gSeen.threads.size());
    EXPECT_NE(std::this_thread::get_id(), gSeen.threads[0]);
    EXPECT_EQ(gSeen.threads[0], gSeen.threads[1]);
    EXPECT_EQ(gSeen.threads[0], gSeen.threads[2]);
    EXPECT_NE(gSeen.threads[0], other);
}

// Every init takes a callback set and 0. A null set or another second argument is refused and
// keeps nothing, so the callbacks the caller meant to give never arrive.
TEST_F(KiroStackTest, InitRefusesANullSetOrASecondArgumentOtherThanZero) {
    zelKIRO_stackCallbacks_t stack{};
    // Serves as a marker: whether the stack kept this set can be read back through callbacks()
    // without firing anything.
    stack.data_sent_cb = onDataSent;
    zelKIRO_customCallbacks_t custom{};
    zelKIRO_discoveryCallbacks_t discovery{};
    zelKIRO_transportCallbacks_t transport{};
    zelKIRO_corvelCallbacks_t corvel{};
    zelKIRO_firmwareCallbacks_t firmware{};
    zelKIRO_bulkClientCallbacks_t bulkClient{};
    zelKIRO_bulkServerCallbacks_t bulkServer{};
    // Each init with the given set pointer (null or the local one) and second argument.
    const struct {
        const char* name;
        // Hides the differing init signatures behind two switches. The lambdas capture the local
        // sets by reference, so the sets must be declared before the table and outlive it.
        std::function<int(bool withSet, int zero)> init;
    } tables[] = {
        {"stack",
         [&](bool w, int z) {
             return zelKIRO_getStackInterfaces()->init(w ? &stack : nullptr, z);
         }},
        {"custom",
         [&](bool w, int z) {
             return zelKIRO_getCustomCommandInterfaces()->init(w ? &custom : nullptr, z);
         }},
        {"discovery",
         [&](bool w, int z) {
             return zelKIRO_getDiscoveryInterfaces()->init(w ? &discovery : nullptr, z);
         }},
        {"transport",
         [&](bool w, int z) {
             // This init has one more leading argument, so the set and the value under test come
             // second and third.
             return zelKIRO_getTransportInterfaces()->init(0, w ? &transport : nullptr, z);
         }},
        {"corvel",
         [&](bool w, int z) {
             return zelKIRO_getCorvelInterfaces()->init(w ? &corvel : nullptr, z);
         }},
        {"firmware",
         [&](bool w, int z) {
             return zelKIRO_getFirmwareServerInterfaces()->init(w ? &firmware : nullptr, z);
         }},
        {"bulkClient",
         [&](bool w, int z) {
             return zelKIRO_getBulkDataClientInterfaces()->init(w ? &bulkClient : nullptr, z);
         }},
        {"bulkServer",
         [&](bool w, int z) {
             return zelKIRO_getBulkDataServerInterfaces()->init(w ? &bulkServer : nullptr, z);
         }},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // Each bad argument is tried alone: a null set with a correct 0, then a valid set with 1
        // and with -1, so neither check can hide behind the other.
        EXPECT_EQ(1, t.init(false, 0));
        EXPECT_EQ(1, t.init(true, 1));
        EXPECT_EQ(1, t.init(true, -1));
    }
    EXPECT_EQ(nullptr, kiro::sim::callbacks().stack.data_sent_cb);
    EXPECT_FALSE(kiro::sim::callbackThreadRunning()) << "a refused init starts no thread";
    // The same sets are now accepted, which shows that an earlier refusal does not block a later
    // correct init.
    for (const auto& t : tables) EXPECT_EQ(0, t.init(true, 0)) << t.name;
    EXPECT_EQ(&onDataSent, kiro::sim::callbacks().stack.data_sent_cb);
    EXPECT_TRUE(kiro::sim::callbackThreadRunning());
}

// Brings every table up with empty callback sets.
void initAll() {
    // Locals are enough here because the stack copies each set during init. Their callbacks are
    // all null, so a test using this helper must not call one through callbacks().
    zelKIRO_stackCallbacks_t stack{};
    zelKIRO_customCallbacks_t custom{};
    zelKIRO_discoveryCallbacks_t discovery{};
    zelKIRO_transportCallbacks_t transport{};
    zelKIRO_corvelCallbacks_t corvel{};
    zelKIRO_firmwareCallbacks_t firmware{};
    zelKIRO_bulkClientCallbacks_t bulkClient{};
    zelKIRO_bulkServerCallbacks_t bulkServer{};
    // A failed ASSERT returns from this helper only; the calling test carries on and fails at its
    // next check.
    ASSERT_EQ(0, zelKIRO_getStackInterfaces()->init(&stack, 0));
    ASSERT_EQ(0, zelKIRO_getCustomCommandInterfaces()->init(&custom, 0));
    ASSERT_EQ(0, zelKIRO_getDiscoveryInterfaces()->init(&discovery, 0));
    ASSERT_EQ(0, zelKIRO_getTransportInterfaces()->init(0, &transport, 0));
    ASSERT_EQ(0, zelKIRO_getCorvelInterfaces()->init(&corvel, 0));
    ASSERT_EQ(0, zelKIRO_getFirmwareServerInterfaces()->init(&firmware, 0));
    ASSERT_EQ(0, zelKIRO_getBulkDataClientInterfaces()->init(&bulkClient, 0));
    ASSERT_EQ(0, zelKIRO_getBulkDataServerInterfaces()->init(&bulkServer, 0));
}

// Scripts the id the stack will hand out, then registers to receive it. Uses EXPECT because a
// fatal assertion needs a function returning void; if registration fails without writing an id,
// the caller gets 0.
uint8_t registerClient(uint8_t id) {
    kiro::sim::setClientId(id);
    uint8_t given = 0;
    EXPECT_EQ(0, zelKIRO_getStackInterfaces()->registerClient(&given));
    return given;
}

// Every entry that names a client id or a device handle, called with a given pair. Each one
// is scripted to answer 0 on success, so only a refusal gives 1.
struct Entry {
    // Doubles as the key passed to setResult, so it has to match the stack's "<table>.<entry>"
    // spelling exactly.
    const char* name;
    // When false, the lambda ignores its handle argument, and the expected answer depends on the
    // client id alone.
    bool takesHandle;
    std::function<int(uint8_t client, uint16_t handle)> call;
};

// Wraps each entry so that only the client id and handle vary; the remaining arguments are fixed
// fillers. An entry added to the stack that names either id is covered by the refusal test only
// once it is listed here.
std::vector<Entry> entriesNamingIds() {
    // Static, so the lambdas can use it without capturing it and it is still there when they run
    // after this function has returned.
    static const uint8_t bytes[] = {1, 2};
    return {
        {"stack.connect", true,
         [](uint8_t c, uint16_t h) { return zelKIRO_getStackInterfaces()->connect(c, h); }},
        {"stack.disconnect", true,
         [](uint8_t c, uint16_t h) { return zelKIRO_getStackInterfaces()->disconnect(c, h); }},
        {"stack.writeData", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_data_t data{};
             // The handle travels inside the record here rather than as an argument, so the stack
             // has to look into the record to refuse it.
             data.handle = h;
             data.length = sizeof bytes;
             data.bytes = bytes;
             uint8_t tag = 0;
             return zelKIRO_getStackInterfaces()->writeData(c, &data, &tag);
         }},
        {"custom.subscribe", false,
         [](uint8_t c, uint16_t) { return zelKIRO_getCustomCommandInterfaces()->subscribe(c, 3); }},
        {"custom.unsubscribe", false,
         [](uint8_t c, uint16_t) {
             return zelKIRO_getCustomCommandInterfaces()->unsubscribe(c, 3);
         }},
        {"custom.send", true,
         [](uint8_t c, uint16_t h) {
             uint8_t tag = 0;
             return zelKIRO_getCustomCommandInterfaces()->send(c, h, 3, 2, bytes, 0, &tag);
         }},
        {"discovery.startDiscovery", false,
         [](uint8_t c, uint16_t) {
             return zelKIRO_getDiscoveryInterfaces()->startDiscovery(c, 0, nullptr);
         }},
        {"discovery.stopDiscovery", false,
         [](uint8_t c, uint16_t) { return zelKIRO_getDiscoveryInterfaces()->stopDiscovery(c); }},
        {"corvel.send", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_corvelMsg_t message{};
             return zelKIRO_getCorvelInterfaces()->send(c, h, &message);
         }},
        {"firmware.getFirmwareInformation", true,
         [](uint8_t c, uint16_t h) {
             return zelKIRO_getFirmwareServerInterfaces()->getFirmwareInformation(c, h);
         }},
        {"firmware.startComponentUpdate", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_componentUpdate_t update{};
             return zelKIRO_getFirmwareServerInterfaces()->startComponentUpdate(c, h, &update);
         }},
        {"firmware.updateComponent", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_componentUpdate_t update{};
             // The outcome arrives through the pointer, not as a return value. Starting at 0 means
             // a 1 can only have been written by the call.
             int result = 0;
             zelKIRO_getFirmwareServerInterfaces()->updateComponent(c, h, &update, &result);
             return result;
         }},
        {"firmware.commitFirmware", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_firmwareInfo_t info{};
             return zelKIRO_getFirmwareServerInterfaces()->commitFirmware(c, h, &info, 0);
         }},
        {"firmware.getFirmwarePreference", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_firmwareInfo_t info{};
             zelKIRO_firmwareMetadata_t metadata{};
             return zelKIRO_getFirmwareServerInterfaces()->getFirmwarePreference(c, h, &info,
                                                                                 &metadata);
         }},
        {"bulkClient.getBulkDataManifest", true,
         [](uint8_t c, uint16_t h) {
             return zelKIRO_getBulkDataClientInterfaces()->getBulkDataManifest(c, h, 0, nullptr);
         }},
        {"bulkClient.requestBulkData", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_bulkDataId_t id{};
             return zelKIRO_getBulkDataClientInterfaces()->requestBulkData(c, h, &id, 0, 0);
         }},
        {"bulkClient.notifyBulkDataCompleted", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_bulkDataId_t id{};
             return zelKIRO_getBulkDataClientInterfaces()->notifyBulkDataCompleted(c, h, &id,
                                                                                   nullptr);
         }},
        {"bulkClient.stopBulkDataTransfer", true,
         [](uint8_t c, uint16_t h) {
             return zelKIRO_getBulkDataClientInterfaces()->stopBulkDataTransfer(c, h);
         }},
        {"bulkServer.addBulkDataManifest", false,
         [](uint8_t c, uint16_t) {
             zelKIRO_bulkDataId_t id{};
             return zelKIRO_getBulkDataServerInterfaces()->addBulkDataManifest(c, &id, nullptr);
         }},
        {"bulkServer.removeBulkDataManifest", false,
         [](uint8_t c, uint16_t) {
             zelKIRO_bulkDataId_t id{};
             return zelKIRO_getBulkDataServerInterfaces()->removeBulkDataManifest(c, &id);
         }},
        {"bulkServer.startBulkDataTransfer", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_bulkDataId_t id{};
             return zelKIRO_getBulkDataServerInterfaces()->startBulkDataTransfer(c, h, &id, 0, 0,
                                                                                 nullptr);
         }},
        {"bulkServer.notifyBulkDataAvailable", true,
         [](uint8_t c, uint16_t h) {
             zelKIRO_bulkDataId_t id{};
             return zelKIRO_getBulkDataServerInterfaces()->notifyBulkDataAvailable(c, h, &id);
         }},
        {"bulkServer.sendBulkDataManifest", true,
         [](uint8_t c, uint16_t h) {
             return zelKIRO_getBulkDataServerInterfaces()->sendBulkDataManifest(c, h, 0, 0,
                                                                                nullptr);
         }},
    };
}

// The stack answers only the ids it gave out: the client registerClient returned, a handle of
// a device it knows. A bridge that swaps, truncates or invents one hears 1, as it does before
// any init, even where the test scripted success.
TEST_F(KiroStackTest, RefusesCallsBeforeInitAndIdsItNeverGaveOut) {
    const auto entries = entriesNamingIds();
    // With success scripted everywhere, an answer of 1 must come from the refusal check and not
    // from a default.
    for (const auto& e : entries) kiro::sim::setResult(e.name, 0);
    kiro::sim::setResult("firmware.updateComponent", 0);
    zelKIRO_device_t device{};
    device.handle = 0x0142;  // its low byte alone names no device
    kiro::sim::addDevice(device);
    // Makes a second handle valid by another route: it is known only as an address lookup's
    // answer, not as an added device.
    kiro::sim::setDeviceHandle("AA:BB", 0x0300);

    // Client 1 is the id registerClient would hand out by default, but nobody has registered yet,
    // and handle 0x0142 is already known.
    for (const auto& e : entries) EXPECT_EQ(1, e.call(1, 0x0142)) << e.name << " before init";
    uint8_t id = 0;
    EXPECT_EQ(1, zelKIRO_getStackInterfaces()->registerClient(&id)) << "before init";
    EXPECT_EQ(0, zelKIRO_getStackInterfaces()->getKnownDeviceCount());
    zelKIRO_device_t found{};
    EXPECT_EQ(1, zelKIRO_getStackInterfaces()->getDevice(0x0142, &found));
    EXPECT_EQ(0, zelKIRO_getDiscoveryInterfaces()->getDeviceHandle("AA:BB"));
    // This call and the next name no client or device, so only the missing init can refuse them.
    // Both are repeated after initAll and then answer 0.
    EXPECT_EQ(1, zelKIRO_getBulkDataServerInterfaces()->sendBulkDataBlock(1, 0, nullptr));
    EXPECT_EQ(1, zelKIRO_getTransportInterfaces()->adapterStateChanged(0, 1));

    initAll();
    // 0x21 differs from both valid handles and from their low bytes, so swapping or cutting an
    // argument cannot produce a valid pair by accident.
    const uint8_t client = registerClient(0x21);
    ASSERT_EQ(0x21, client);
    EXPECT_EQ(0, zelKIRO_getBulkDataServerInterfaces()->sendBulkDataBlock(1, 0, nullptr));
    EXPECT_EQ(0, zelKIRO_getTransportInterfaces()->adapterStateChanged(0, 1));
    const struct {
        const char* what;
        uint8_t client;
        uint16_t handle;
    } cases[] = {
        {"the given ids", client, 0x0142},
        {"a handle answered by getDeviceHandle", client, 0x0300},
        {"a client id never given out", 0x22, 0x0142},
        {"the client id in the handle's place", client, client},
        {"a handle cut to 8 bits", client, 0x42},
        {"handle 0", client, 0},
    };
    // Entries that name no handle refuse only the client id.
    for (const auto& c : cases) {
        for (const auto& e : entries) {
            // Worked cases: handle 0x42, the low byte of 0x0142, gives 1 from stack.connect but 0
            // from custom.subscribe, which never sees it. Client 0x22 gives 1 from both, even with
            // a good handle.
            const bool ok = c.client == client &&
                            (!e.takesHandle || c.handle == 0x0142 || c.handle == 0x0300);
            EXPECT_EQ(ok ? 0 : 1, e.call(c.client, c.handle)) << e.name << " with " << c.what;
        }
    }

    // A device the stack has forgotten is stale, and so is a client it took back.
    kiro::sim::removeDevice(0x0142);
    // The client is still registered, so entries that take no handle go on answering 0; only those
    // given the forgotten handle refuse.
    for (const auto& e : entries)
        EXPECT_EQ(e.takesHandle ? 1 : 0, e.call(client, 0x0142)) << e.name << " stale handle";
    EXPECT_EQ(0, zelKIRO_getStackInterfaces()->unregisterClient(client));
    EXPECT_EQ(1, zelKIRO_getStackInterfaces()->unregisterClient(client)) << "twice";
    // Uses 0x0300, which is still valid, so the refusal can only be due to the client id.
    for (const auto& e : entries)
        EXPECT_EQ(1, e.call(client, 0x0300)) << e.name << " after unregisterClient";

    // A fresh stack forgets its inits and clients.
    kiro::sim::reset();
    // The reset dropped this address too. Restoring it keeps the handle known, leaving the lost
    // inits and the lost client as the reasons for refusal.
    kiro::sim::setDeviceHandle("AA:BB", 0x0300);
    for (const auto& e : entries) EXPECT_EQ(1, e.call(client, 0x0300)) << e.name << " reset";
}

// The demo names its accessory through the environment; a reset keeps it known.
TEST_F(KiroStackTest, DevicesNamedInTheEnvironmentAreKnownFromTheStart) {
    // Expected reading: 0x0101 and 7 are taken, 70000 is skipped because it exceeds 65535, and x
    // ends the list before 9 is reached. That leaves two devices.
    ASSERT_EQ(0, setenv("KIRO_SIM_DEVICE_HANDLES", "0x0101,7,70000,x,9", 1));
    // SetUp has already reset the stack without the variable, so a second reset is needed to pick
    // it up.
    kiro::sim::reset();
    // Removed at once so that later resets, including the one in TearDown, do not add these
    // devices to other tests.
    unsetenv("KIRO_SIM_DEVICE_HANDLES");
    initAll();
    const uint8_t client = registerClient(1);
    EXPECT_EQ(2, zelKIRO_getStackInterfaces()->getKnownDeviceCount())
        << "a handle beyond 16 bits and everything after a non-number are ignored";
    EXPECT_EQ(0, zelKIRO_getStackInterfaces()->connect(client, 0x0101));
    EXPECT_EQ(0, zelKIRO_getStackInterfaces()->connect(client, 7));
    EXPECT_EQ(1, zelKIRO_getStackInterfaces()->connect(client, 9));
}

TEST_F(KiroStackTest, RecordsArgumentsAndAnswersScriptedResults) {
    const zelKIRO_stackInterface_t* stack = zelKIRO_getStackInterfaces();
    initAll();
    uint8_t id = 0;
    kiro::sim::setClientId(9);
    EXPECT_EQ(0, stack->registerClient(&id));
    EXPECT_EQ(9, id);
    // A scripted failure is returned as it is, 3 rather than a general 1. The earlier registration
    // of client 9 stands, and the calls below depend on it.
    kiro::sim::setResult("stack.registerClient", 3);
    id = 77;
    EXPECT_EQ(3, stack->registerClient(&id));
    EXPECT_EQ(77, id) << "a refused registration leaves the id alone";

    const uint8_t bytes[] = {1, 2, 3};
    zelKIRO_data_t data{};
    data.handle = 0x1234;
    data.length = sizeof bytes;
    data.bytes = bytes;
    uint8_t tag = 0;
    kiro::sim::setTag(5);
    // Without this the handle would be unknown and writeData would be refused before it wrote a
    // tag.
    kiro::sim::setDeviceHandle("11:22", 0x1234);
    EXPECT_EQ(0, stack->writeData(9, &data, &tag));
    EXPECT_EQ(5, tag);
    auto call = kiro::sim::lastCall("stack.writeData");
    ASSERT_TRUE(call);
    // Only the client id counts as an integer argument; the handle is found in the copied record
    // and the payload in its own copy.
    EXPECT_EQ(std::vector<int64_t>{9}, call->args);
    EXPECT_EQ(0x1234, call->recordAs<zelKIRO_data_t>().handle);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), *call->data);

    zelKIRO_device_t device{};
    device.handle = 4;
    kiro::sim::addDevice(device);
    zelKIRO_device_t found{};
    EXPECT_EQ(0, stack->getDevice(4, &found));
    EXPECT_EQ(1, stack->getDevice(5, &found));
    // Still 1 although 0x1234 is usable as well: handles set through setDeviceHandle are not
    // counted as known devices.
    EXPECT_EQ(1, stack->getKnownDeviceCount());

    kiro::sim::setDeviceHandle("AA:BB", 12);
    EXPECT_EQ(12, zelKIRO_getDiscoveryInterfaces()->getDeviceHandle("AA:BB"));
    EXPECT_EQ(0, zelKIRO_getDiscoveryInterfaces()->getDeviceHandle("CC"));

    // Neither 0 nor 1, so an untouched result can be told apart from a success and from a refusal.
    int result = -1;
    zelKIRO_componentUpdate_t update{};
    // Client 9 and handle 4 are both valid at this point; with a bad id the refusal would write 1
    // and hide what is being checked.
    zelKIRO_getFirmwareServerInterfaces()->updateComponent(9, 4, &update, &result);
    EXPECT_EQ(-1, result) << "untouched without a scripted result";
    kiro::sim::setResult("firmware.updateComponent", 6);
    zelKIRO_getFirmwareServerInterfaces()->updateComponent(9, 4, &update, &result);
    EXPECT_EQ(6, result);
}

} // namespace
