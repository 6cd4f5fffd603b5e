#include <kiro_sim/KiroSim.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using kiro::sim::Call;

struct Seen {
    std::mutex lock;
    std::vector<int> events;
    std::vector<std::thread::id> threads;
    std::vector<int> sentTags;
};
Seen gSeen;

void onThreadEvent(void*, int event) {
    std::lock_guard<std::mutex> guard(gSeen.lock);
    gSeen.events.push_back(event);
    gSeen.threads.push_back(std::this_thread::get_id());
}

void onDataSent(void*, uint8_t, uint16_t, zelKIRO_status_t, uint8_t tag) {
    std::lock_guard<std::mutex> guard(gSeen.lock);
    gSeen.sentTags.push_back(tag);
    gSeen.threads.push_back(std::this_thread::get_id());
}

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
        std::memset(&set, 0, sizeof set);
    }
    ASSERT_TRUE(kiro::sim::callbackThreadRunning());
    ASSERT_TRUE(kiro::sim::runOnCallbackThread(
        [] { kiro::sim::callbacks().stack.data_sent_cb(nullptr, 1, 2, 0, 42); }));
    std::thread::id other;
    kiro::sim::runOnOtherThread([&] { other = std::this_thread::get_id(); });
    kiro::sim::stopCallbackThread();
    EXPECT_FALSE(kiro::sim::callbackThreadRunning());

    std::lock_guard<std::mutex> guard(gSeen.lock);
    EXPECT_EQ((std::vector<int>{ZELKIRO_THREAD_EVENT_STARTED, ZELKIRO_THREAD_EVENT_ENDED}),
              gSeen.events);
    EXPECT_EQ(std::vector<int>{42}, gSeen.sentTags);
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
        EXPECT_EQ(1, t.init(false, 0));
        EXPECT_EQ(1, t.init(true, 1));
        EXPECT_EQ(1, t.init(true, -1));
    }
    EXPECT_EQ(nullptr, kiro::sim::callbacks().stack.data_sent_cb);
    EXPECT_FALSE(kiro::sim::callbackThreadRunning()) << "a refused init starts no thread";
    for (const auto& t : tables) EXPECT_EQ(0, t.init(true, 0)) << t.name;
    EXPECT_EQ(&onDataSent, kiro::sim::callbacks().stack.data_sent_cb);
    EXPECT_TRUE(kiro::sim::callbackThreadRunning());
}

TEST_F(KiroStackTest, RecordsArgumentsAndAnswersScriptedResults) {
    const zelKIRO_stackInterface_t* stack = zelKIRO_getStackInterfaces();
    uint8_t id = 0;
    kiro::sim::setClientId(9);
    EXPECT_EQ(0, stack->registerClient(&id));
    EXPECT_EQ(9, id);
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
    EXPECT_EQ(0, stack->writeData(7, &data, &tag));
    EXPECT_EQ(5, tag);
    auto call = kiro::sim::lastCall("stack.writeData");
    ASSERT_TRUE(call);
    EXPECT_EQ(std::vector<int64_t>{7}, call->args);
    EXPECT_EQ(0x1234, call->recordAs<zelKIRO_data_t>().handle);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), *call->data);

    zelKIRO_device_t device{};
    device.handle = 4;
    kiro::sim::addDevice(device);
    zelKIRO_device_t found{};
    EXPECT_EQ(0, stack->getDevice(4, &found));
    EXPECT_EQ(1, stack->getDevice(5, &found));
    EXPECT_EQ(1, stack->getKnownDeviceCount());

    kiro::sim::setDeviceHandle("AA:BB", 12);
    EXPECT_EQ(12, zelKIRO_getDiscoveryInterfaces()->getDeviceHandle("AA:BB"));
    EXPECT_EQ(0, zelKIRO_getDiscoveryInterfaces()->getDeviceHandle("CC"));

    int result = -1;
    zelKIRO_componentUpdate_t update{};
    zelKIRO_getFirmwareServerInterfaces()->updateComponent(1, 2, &update, &result);
    EXPECT_EQ(-1, result) << "untouched without a scripted result";
    kiro::sim::setResult("firmware.updateComponent", 6);
    zelKIRO_getFirmwareServerInterfaces()->updateComponent(1, 2, &update, &result);
    EXPECT_EQ(6, result);
}

} // namespace
