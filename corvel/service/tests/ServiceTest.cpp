// The daemon's client-id map, callbacks and main loop, driven in-process against the simulated
// core.

#include <android/log.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <logcapture/LogCapture.h>

#include "LogLines.h"
#include "corvel_core_sim.h"
#include "corvel_service.h"

namespace {

using corvel::testing::countLines;

// Log tags the assertions filter on. The callbacks and the main loop log under kService, while the
// client-id map functions log under kMap even though their names start with corvelService_.
constexpr char kService[] = "corvel_service";
constexpr char kMap[] = "corvel_core";

// Each test starts from a reset simulated core and a freshly prepared service. The tests rely on
// that by writing core ids out literally: the first client to connect is expected in slot 1, the
// second in slot 2.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        corvelCoreSim_reset();
        ASSERT_EQ(0, corvelService_prepare());
        // Cleared last, because the capture is a fixture member and already exists while the
        // service is being prepared. The tests expect exact line counts, so setup output must not
        // be among them.
        log.clear();
    }

    // Every slot of the map, for before/after comparisons.
    static std::vector<uint32_t> mapSnapshot() {
        std::vector<uint32_t> slots;
        // Slot 0 is read as well, although clientIdMapAdd refuses that id, so a stray write there
        // would also show up in a comparison.
        for (uint32_t id = 0; id < CORVEL_SERVICE_MAX_CLIENTS; ++id) {
            slots.push_back(corvelService_clientIdMapGet(static_cast<uint8_t>(id)));
        }
        return slots;
    }

    kiro::testing::LogCapture log;
};

TEST_F(ServiceTest, ConnectRegistersWithTheCoreAndDisconnectDeregisters) {
    // The first argument is the connection status, the second the IPC client id. The slot index is
    // the id the core hands out, so 1001 lands in slot 1 and 2002 in slot 2.
    corvelService_ipcConnectCallback(0, 1001);
    corvelService_ipcConnectCallback(0, 2002);
    EXPECT_EQ(1001u, corvelService_clientIdMapGet(1));
    EXPECT_EQ(2002u, corvelService_clientIdMapGet(2));
    EXPECT_EQ(1001u, corvelCoreSim_clientOf(1));
    EXPECT_EQ(2002u, corvelCoreSim_clientOf(2));
    EXPECT_EQ(1u, countLines(log, kService, "corvelService_ipcConnectCallback",
                             "status = 0, ipc_client_id = 2002", ANDROID_LOG_INFO));
    EXPECT_EQ(1u, countLines(log, kService, "corvelService_ipcConnectCallback",
                             "core_client_id = 2", ANDROID_LOG_INFO));

    // A disconnect carries only the IPC id, so the callback has to search the map for the core id:
    // 1001 is found in slot 1, that slot is zeroed, and core client 1 is deregistered. The entry
    // for 2002 must survive.
    corvelService_ipcDisconnectCallback(0, 1001);
    EXPECT_EQ(0u, corvelService_clientIdMapGet(1));
    EXPECT_EQ(2002u, corvelService_clientIdMapGet(2));
    EXPECT_EQ(0u, corvelCoreSim_clientOf(1));
    EXPECT_EQ(1u, corvelCoreSim_deregisterCount());
    EXPECT_EQ(1u, countLines(log, kService, "corvelService_ipcDisconnectCallback",
                             "core_client_id = 1", ANDROID_LOG_INFO))
            << log.dump();
}

TEST_F(ServiceTest, AFreedSlotIsReusedWithoutAWarningAndATakenOneIsOverwrittenWithOne) {
    // The value in the warning is the occupant about to be overwritten, 2002, and not the incoming
    // 3003.
    const std::string warning =
            "service_client_id_map is not NULL before adding. core_client_id = 1, "
            "service_client_id_map[core_client_id] = 2002";

    corvelService_ipcConnectCallback(0, 1001);
    corvelService_ipcDisconnectCallback(0, 1001);
    // The core is expected to give out id 1 again here. If the disconnect had not zeroed slot 1,
    // this connect would already log the warning.
    corvelService_ipcConnectCallback(0, 2002);
    EXPECT_EQ(2002u, corvelService_clientIdMapGet(1));
    EXPECT_EQ(0u, log.countContaining(kMap, "is not NULL before adding")) << log.dump();

    // A core that hands out an id still in the map: the newer client wins, with a warning.
    corvelCoreSim_setNextCoreClientId(1);
    corvelService_ipcConnectCallback(0, 3003);
    EXPECT_EQ(3003u, corvelService_clientIdMapGet(1));
    EXPECT_EQ(1u, countLines(log, kMap, "corvelService_clientIdMapAdd", warning,
                             ANDROID_LOG_WARN))
            << log.dump();
}

TEST_F(ServiceTest, DisconnectOfAnIdNotInTheMapLeavesTheCoreAlone) {
    corvelService_ipcConnectCallback(0, 1001);
    // Taken with one live client in the map, so that a lookup which frees the wrong entry changes
    // the snapshot.
    const std::vector<uint32_t> before = mapSnapshot();

    corvelService_ipcDisconnectCallback(0, 77);
    EXPECT_EQ(1u, countLines(log, kMap, "corvelService_clientIdMapFind",
                             "ipc_client_id is not found. ipc_client_id = 77", ANDROID_LOG_ERROR));
    EXPECT_EQ(1u, countLines(log, kService, "corvelService_ipcDisconnectCallback",
                             "corvelService_clientIdMapFind() failed. err = -8"));

    // Id 0 is refused before the map is locked: holding the lock elsewhere must not stall it.
    std::promise<void> locked;
    // The two promises order the threads: `locked` reports that the holder owns the map mutex, and
    // `release` tells it to let go.
    std::promise<void> release;
    std::thread holder([&] {
        ASSERT_EQ(0, corvelOsal_mutexTimedLock(corvelService_clientIdMapMutex(), 60000));
        locked.set_value();
        release.get_future().wait();
        corvelOsal_mutexUnlock(corvelService_clientIdMapMutex());
    });
    // Without this wait the disconnect could run before the mutex is taken and finish without
    // proving anything.
    locked.get_future().wait();
    // The async policy forces a thread of its own. A deferred task would not start under wait_for,
    // which would then never report ready.
    auto disconnect = std::async(std::launch::async,
                                 [] { corvelService_ipcDisconnectCallback(0, 0); });
    // The outcome is stored and asserted only after the release and the join. An ASSERT here would
    // leave the test with the holder still joinable, and destroying a joinable std::thread
    // terminates the process.
    const bool finished = disconnect.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    holder.join();
    ASSERT_TRUE(finished) << "disconnect of id 0 waited for the map lock";

    EXPECT_EQ(1u, countLines(log, kService, "corvelService_ipcDisconnectCallback",
                             "corvelService_clientIdMapFind() failed. err = -11"));
    // Still the single line from id 77: the refusal of id 0 comes before the search and adds no
    // not-found line.
    EXPECT_EQ(1u, log.countContaining(kMap, "ipc_client_id is not found")) << log.dump();
    EXPECT_EQ(0u, corvelCoreSim_deregisterCount());
    EXPECT_EQ(before, mapSnapshot());
}

TEST_F(ServiceTest, AFailingRegisterLeavesTheMapUnchanged) {
    corvelService_ipcConnectCallback(0, 1001);
    const std::vector<uint32_t> before = mapSnapshot();
    // Set only after 1001 has registered, so the map holds an entry that the failing connect could
    // damage.
    corvelCoreSim_setRegisterResult(-4);

    corvelService_ipcConnectCallback(0, 2002);
    EXPECT_EQ(before, mapSnapshot());
    EXPECT_EQ(1u, countLines(log, kService, "corvelService_ipcConnectCallback",
                             "corvelCore_clientRegister() failed. err = -4", ANDROID_LOG_INFO));
    // Its later death finds nothing to deregister.
    corvelService_ipcDisconnectCallback(0, 2002);
    EXPECT_EQ(0u, corvelCoreSim_deregisterCount());
}

// Entries 1 to 99 are all searched, the highest first, and each find frees the entry it found.
TEST_F(ServiceTest, AnIdHeldInSeveralEntriesIsFoundFromTheHighestDown) {
    // Added in the order 1, 99, 42, so that the expected 99, 42, 1 matches neither insertion order
    // nor its reverse.
    for (uint8_t id : {uint8_t{1}, uint8_t{99}, uint8_t{42}}) {
        ASSERT_EQ(CORVEL_OSAL_OK, corvelService_clientIdMapAdd(id, 4242)) << int(id);
    }
    for (uint8_t expected : {uint8_t{99}, uint8_t{42}, uint8_t{1}}) {
        uint8_t found = 0;
        ASSERT_EQ(CORVEL_OSAL_OK, corvelService_clientIdMapFind(4242, &found));
        EXPECT_EQ(expected, found);
        EXPECT_EQ(0u, corvelService_clientIdMapGet(expected));
    }
    // A marker value: a failed find must leave the caller's output as it was.
    uint8_t untouched = 7;
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_FOUND, corvelService_clientIdMapFind(4242, &untouched));
    EXPECT_EQ(7u, untouched);
}

TEST_F(ServiceTest, CoreIdsTheMapCannotHoldAreRefused) {
    // Zero and 100 sit just outside the accepted range of 1 to 99, and 255 is the largest value a
    // uint8_t can carry.
    for (uint8_t id : {uint8_t{0}, uint8_t{100}, uint8_t{255}}) {
        EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelService_clientIdMapAdd(id, 5)) << int(id);
    }
    EXPECT_EQ(std::vector<uint32_t>(CORVEL_SERVICE_MAX_CLIENTS, 0u), mapSnapshot());
}

TEST_F(ServiceTest, EachWakeUpGivesOnePassAndNoWakeUpGivesNone) {
    // Both posts land before the main loop runs.
    ASSERT_EQ(0, corvelCoreSim_postWakeups(2));
    // Wake-ups are counted, not merged: two posts allow two processing passes, and the third call,
    // with a short wait, must return without processing.
    corvelService_mainLoopPass(5000);
    corvelService_mainLoopPass(5000);
    EXPECT_EQ(2u, corvelCoreSim_processCount());
    corvelService_mainLoopPass(50);
    EXPECT_EQ(2u, corvelCoreSim_processCount());

    // A post from another thread while the loop waits.
    std::thread poster([] { corvelCoreSim_postWakeups(1); });
    // The post may land before or during this wait; the count reaches 3 either way.
    corvelService_mainLoopPass(5000);
    poster.join();
    EXPECT_EQ(3u, corvelCoreSim_processCount());

    corvelCoreSim_setProcessResult(-1);
    corvelCoreSim_postWakeups(1);
    corvelService_mainLoopPass(5000);
    EXPECT_EQ(1u, countLines(log, kService, "corvelService_main",
                             "corvelCore_process() failed. err = -1", ANDROID_LOG_WARN))
            << log.dump();
}

TEST_F(ServiceTest, ReceivedMessagesAreReleased) {
    corvelOsal_serializer_t message;
    corvelOsal_serializerInit(&message);
    // The payload gives the serializer something to release, so the null data pointer and the zero
    // offset afterwards are the callback's doing.
    ASSERT_EQ(0, corvelOsal_serializerAdd(&message, "hello", 5));
    corvelService_ipcReceiveCallback(9, &message);
    EXPECT_EQ(nullptr, message.data);
    EXPECT_EQ(0u, message.next_add);
    EXPECT_EQ(1u, countLines(log, kService, "corvelService_ipcReceiveCallback", "client_id = 9",
                             ANDROID_LOG_INFO));
}

}  // namespace
