// The Vexo, Keel, BTLE and Kiro bridges against a simulated Corvel agent in a child process.
// Each case runs in a process of its own, so every case starts with uninitialised modules.
#include "corvel_osal.h"

#include "agent_service.h"

#include <binder_testing/BinderSandbox.h>
#include <corvel_agent_sim/CorvelAgentControl.h>
#include <corvel_agent_sim/CorvelAgentSim.h>
#include <logcapture/LogCapture.h>

#include <android/log.h>
#include <utils/Errors.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kiro::sim::AgentModule;
using kiro::sim::Bda;
using kiro::sim::CorvelAgentControl;
using kiro::sim::EventResult;
using kiro::sim::KiroPeer;
using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;
using kiro::testing::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every log check filters on this tag, so a bridge line counts only if it was written under it.
constexpr char kTag[] = "corvel_osal";

// What the callbacks of one case saw, in order; they may run on any thread.
template <typename T>
class Events {
public:
    // The waiter's predicate runs under the same lock, so an item pushed between its check and its
    // sleep cannot be missed.
    void push(T value) {
        std::lock_guard<std::mutex> guard(mLock);
        mItems.push_back(std::move(value));
        mChanged.notify_all();
    }
    // Counts everything held since the last clear(), including items pushed before the call, and
    // returns false once the timeout passes. The count is a lower bound: three items also satisfy
    // waitFor(2), so cases that care about extra events compare items() or its size as well.
    bool waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, timeout, [&] { return mItems.size() >= count; });
    }
    // Returns a copy, so a caller can index and match it without the lock while callbacks go on
    // pushing. Two calls may therefore see different contents.
    std::vector<T> items() {
        std::lock_guard<std::mutex> guard(mLock);
        return mItems;
    }
    // No waiter needs waking here, because waitFor only waits for the list to grow.
    void clear() {
        std::lock_guard<std::mutex> guard(mLock);
        mItems.clear();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<T> mItems;
};

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The bytes run 1, 8, 15 and so on modulo 256. As 7 is odd, no value repeats within 256 bytes,
    // so a copy that starts at the wrong offset or loses a byte does not compare equal. Journal
    // checks can spell out the start as 01080f.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// The sandbox, the agent in a child process and its control. The agent can be killed and
// started again within a case.
class AgentTest : public ::testing::Test {
protected:
    // The retry period is set before any bridge of the case is initialised, so the first reconnect
    // already uses it.
    void SetUp() override {
        // Short enough for quick reconnects, long enough that a request made right after a
        // death notice meets the agent gone rather than a lookup under way.
        android::corvelagent::setRetryPeriodMsForTesting(500);
        startAgent();
    }

    void TearDown() override { android::corvelagent::setRetryPeriodMsForTesting(0); }

    // The agent runs as its own program: tests start it again once this process has binder
    // threads, and a child forked from a process with threads must start none of its own (nor
    // may ThreadSanitizer follow it).
    void startAgent() {
        agent_ = std::make_unique<ChildProcess>(ChildProcess::exec(CORVEL_AGENT_PATH, {}));
        // The service manager may still hand out the control of an agent killed a moment ago.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A control counts only once its binder answers a ping. A null or dead one is dropped and
        // looked up again every 10 ms, for up to 20 seconds.
        while (std::chrono::steady_clock::now() < deadline) {
            control_ = CorvelAgentControl::connect();
            if (control_ != nullptr && control_->binder()->pingBinder() == android::OK) return;
            control_.reset();
            usleep(10000);
        }
        // FAIL returns from this helper only, with control_ left null. When it happens under
        // SetUp, gtest skips the body of the case.
        FAIL() << "the simulated agent did not come up";
    }

    // Waiting after the kill makes sure the process has ended before the case goes on. The control
    // belongs to that process, so it goes too, and journal() and other uses of control_ must wait
    // until startAgent() has run again.
    void killAgent() {
        agent_->kill();
        agent_->wait();
        agent_.reset();
        control_.reset();
    }

    // Each line is a request code followed by its arguments, as in "103 alpha" for a subscription.
    // Lines belong to the running agent: after a restart the journal holds only what the bridges
    // sent to the new one.
    std::vector<std::string> journal() { return control_->journal(); }

    // Looks at the whole capture, so a line logged before the call satisfies it at once. It can
    // tell that something has happened in this case, not that it has happened again.
    bool waitForLog(const std::string& fragment) {
        return eventually([&] { return log_.countContaining(kTag, fragment) > 0; });
    }

    // With the agent gone, makes `request` again and again from before the reconnect timer's
    // first lookup starts until that lookup gives up (about five seconds: the service manager's
    // wait), checking that each answers -14, and returns the longest one took in milliseconds.
    int64_t longestRequestWhileTheAgentIsLookedFor(
            const std::function<corvelOsal_status_t()>& request) {
        using std::chrono::steady_clock;
        // The log may already hold misses, so the end of the lookup is recognised by the count
        // rising above this value, not by the line being present.
        const size_t missesBefore = log_.countContaining(kTag, "get service failed");
        const auto deadline = steady_clock::now() + std::chrono::seconds(20);
        std::chrono::milliseconds longest{0};
        // The loop ends at the first new miss. If none comes, the deadline ends it and the check
        // below fails, so a short result cannot pass merely because no lookup took place.
        while (log_.countContaining(kTag, "get service failed") == missesBefore &&
               steady_clock::now() < deadline) {
            const auto start = steady_clock::now();
            // An EXPECT is needed because gtest's ASSERT macros only compile in functions
            // returning void.
            EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, request());
            // The maximum is kept because a single request stuck behind the lookup is what the
            // callers look for, and an average over all the quick ones would hide it.
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                steady_clock::now() - start));
            // At 20 ms a turn, a lookup of about five seconds is met by up to some 250 requests,
            // so many of them fall inside it.
            usleep(20000);
        }
        EXPECT_GT(log_.countContaining(kTag, "get service failed"), missesBefore)
            << "the reconnect never looked for the agent; " << log_.dump();
        return longest.count();
    }

    // Half the lookup's wait, in milliseconds: a request that waited for the lookup takes about
    // all of it.
    static constexpr int64_t kAtOnceMs = 2500;

    // Polls `done` for up to ten seconds.
    static bool eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // `done` runs at least once and is not called again after it has returned true. Callers
        // rely on this when `done` is itself a request: polling until a scan starts leaves exactly
        // one accepted scan in the journal.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            usleep(5000);
        }
        return true;
    }

    // Members are destroyed in reverse order: the control first, then the agent process, then the
    // sandbox, and the log capture last, so the log is still being captured while the others go
    // down.
    LogCapture log_;
    BinderSandbox sandbox_;
    std::unique_ptr<ChildProcess> agent_;
    std::unique_ptr<CorvelAgentControl> control_;
};

// ---------------------------------------------------------------------------------------------
// Vexo

struct VexoMessage {
    std::string topic;
    std::vector<uint8_t> data;
    // Kept apart from `data`, because an empty vector looks the same for a null pointer and for a
    // valid pointer with size 0, and the size 0 case expects null.
    bool dataNull;
    // The size as the bridge passed it, so that it can be checked on its own against the number of
    // bytes expected.
    uint32_t size;
    void* userData;
};

Events<VexoMessage>& gVexoMessages = *new Events<VexoMessage>;  // never destroyed: see gConnection

// The subscriber owns `data`: it copies the bytes first and then releases the buffer with
// corvelOsal_heapFree. The topic is copied into a string as well, so the stored message depends on
// no pointer once the callback has returned.
void onVexoMessage(const char* topic, uint8_t* data, uint32_t size, void* user_data) {
    VexoMessage message{topic, {}, data == nullptr, size, user_data};
    if (data != nullptr) message.data.assign(data, data + size);
    corvelOsal_heapFree(data);
    gVexoMessages.push(message);
}

class CorvelVexoTest : public AgentTest {};

TEST_F(CorvelVexoTest, SubscribesOnceAndDeliversMessagesByTopic) {
    // Nothing has called init in this process yet, so the first subscription has to be refused.
    ASSERT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED,
              corvelOsal_vexoSubscribeToTopic("alpha", nullptr, onVexoMessage));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoInit());
    EXPECT_EQ(CORVEL_OSAL_ERR_ALREADY_INITIALIZED, corvelOsal_vexoInit());
    // Deinit answers OK yet does not end the module: the subscription that follows works without a
    // new init, and the journal shows a single registration, "101".
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoDeinit());
    int tag = 0;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("alpha", &tag, onVexoMessage));
    // A topic takes one subscription. The repeat is refused even though its callback and user data
    // are the same as the first time.
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM,
              corvelOsal_vexoSubscribeToTopic("alpha", &tag, onVexoMessage));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER,
              corvelOsal_vexoSubscribeToTopic(nullptr, &tag, onVexoMessage));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_vexoSubscribeToTopic("beta", &tag, nullptr));
    // Only the registration and the one good subscription reached the agent. The calls made before
    // init, with a known topic or with a null argument were answered without a transaction.
    EXPECT_THAT(journal(), ElementsAre("101", "103 alpha"));

    struct Case {
        const char* name;
        std::string topic;
        std::vector<uint8_t> sent;
        // With -1 the size sent is that of the bytes themselves, as in the first case, where ten
        // bytes arrive as 10. Another value is sent in its place.
        int32_t sizeField;
        int32_t reply;
        size_t delivered;  // bytes the subscriber gets; only when reply is 0
    };
    // Only the low 8 bits of the size count: 300 is 256 + 44, so the subscriber gets the first 44
    // bytes. An empty message is still delivered, with a null pointer and size 0, while a topic
    // without a subscriber is refused in the reply.
    const Case cases[] = {
        {"ten bytes", "alpha", pattern(10), -1, 0, 10},
        {"size 300 counts as 44", "alpha", pattern(300), 300, 0, 44},
        {"size 0", "alpha", {}, -1, 0, 0},
        {"no subscriber", "gamma", pattern(3), -1, CORVEL_OSAL_ERR_INVALID_PARAM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gVexoMessages.clear();
        const EventResult result = control_->vexoMessage(c.topic, c.sent, c.sizeField);
        // This counts the callbacks the event went to, not whether the bridge accepted it. The
        // "gamma" message also counts 1, and its refusal shows only in the reply.
        EXPECT_EQ(1, result.delivered);
        ASSERT_TRUE(result.hasReply);
        EXPECT_EQ(c.reply, result.reply);
        if (c.reply != 0) {
            EXPECT_THAT(gVexoMessages.items(), IsEmpty());
            continue;
        }
        // Waits because the subscriber may run on another thread and the reply alone does not show
        // that it has finished.
        ASSERT_TRUE(gVexoMessages.waitFor(1));
        const VexoMessage got = gVexoMessages.items()[0];
        EXPECT_EQ("alpha", got.topic);
        EXPECT_EQ(&tag, got.userData);
        EXPECT_EQ(c.delivered, got.size);
        EXPECT_EQ(c.delivered == 0, got.dataNull);
        EXPECT_EQ(std::vector<uint8_t>(c.sent.begin(), c.sent.begin() + c.delivered), got.data);
    }
    EXPECT_EQ(1u, log_.countContaining(kTag, "find subscription failed. topic = gamma"));

    // A code the interface does not define is logged and refused as the platform refuses it.
    const EventResult unknown = control_->sendEvent(AgentModule::Vexo, 7, {});
    EXPECT_EQ(android::UNKNOWN_TRANSACTION, unknown.status);
    EXPECT_EQ(1u, log_.countContaining(kTag, "opcode is not handled. code = 7"));
}

TEST_F(CorvelVexoTest, FailedSubscriptionIsNotRemembered) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoInit());
    // From here the agent fails code 103, the subscription request, until the same call with 0
    // lifts the failure.
    control_->failCode(103, android::FAILED_TRANSACTION);
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_vexoSubscribeToTopic("beta", nullptr, onVexoMessage));
    control_->failCode(103, 0);
    // This is the actual check. Had the failed attempt left an entry behind, the same topic would
    // now be refused with CORVEL_OSAL_ERR_INVALID_PARAM as a duplicate.
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("beta", nullptr, onVexoMessage));
    // -11 is the value of CORVEL_OSAL_ERR_INVALID_PARAM, the reply for a topic that nobody
    // subscribed to.
    EXPECT_EQ(-11, control_->vexoMessage("unknown", {1}).reply);
    EXPECT_EQ(0, control_->vexoMessage("beta", {1}).reply);
}

TEST_F(CorvelVexoTest, ConnectionOnResubscribesEveryTopicAndOffOnlyLogs) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoInit());
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("a", nullptr, onVexoMessage));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("b", nullptr, onVexoMessage));
    // Drops the registration and the two first subscriptions, so that what the journal shows next
    // was caused by the state events alone.
    control_->clearJournal();

    EXPECT_EQ(1, control_->vexoState(0).delivered);
    EXPECT_EQ(1u, log_.countContaining(kTag, "vexo connection is OFF")) << log_.dump();
    EXPECT_THAT(journal(), IsEmpty());

    EXPECT_EQ(1, control_->vexoState(1).delivered);
    EXPECT_EQ(1u, log_.countContaining(kTag, "vexo connection is ON"));
    // Any order of the two topics is accepted, but each must appear exactly once. The journal is
    // read without waiting, so the topics have to be sent again before vexoState returns.
    EXPECT_THAT(journal(), ::testing::UnorderedElementsAre("103 a", "103 b"));
    EXPECT_EQ(1u, log_.countContaining(kTag, "re-subscribed topic = a"));
}

TEST_F(CorvelVexoTest, ResubscribesEachTopicOnceAfterTheAgentReturns) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoInit());
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("a", nullptr, onVexoMessage));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("b", nullptr, onVexoMessage));

    killAgent();
    // Without this wait the next request could run before the bridge has noticed the death, and
    // its answer would then not have to be CORVEL_OSAL_ERR_TRY_AGAIN.
    ASSERT_TRUE(waitForLog("binder died. try to reconnect in")) << log_.dump();
    // The refused topic must not be remembered. Below, "103 c" is absent from the new agent's
    // journal, and the same subscription made later succeeds, which a stored entry would prevent.
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN,
              corvelOsal_vexoSubscribeToTopic("c", nullptr, onVexoMessage));

    startAgent();
    // The bridge resubscribes on its own after the restart, so the case waits for both topics.
    // Asking for at least one of each lets the wait end on duplicates too, and the exact match
    // that follows then reports them.
    ASSERT_TRUE(control_->waitForJournal([](const std::vector<std::string>& lines) {
        return std::count(lines.begin(), lines.end(), "103 a") >= 1 &&
               std::count(lines.begin(), lines.end(), "103 b") >= 1;
    })) << log_.dump();
    EXPECT_THAT(journal(), ::testing::UnorderedElementsAre("101", "103 a", "103 b"));
    // The match above ignores order, so this adds that the bridge registered before it sent any
    // topic.
    EXPECT_EQ("101", journal()[0]);

    gVexoMessages.clear();
    // A reply of 0 shows that the bridge kept the callback for "b" through the agent's death:
    // without it the answer would be -11, as for any topic with no subscriber.
    EXPECT_EQ(0, control_->vexoMessage("b", {9}).reply);
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("c", nullptr, onVexoMessage));
}

// The reconnect looks for the agent without the Vexo mutex, so a subscription is refused at
// once rather than after the lookup; the topics are still sent once when the agent is back.
TEST_F(CorvelVexoTest, SubscriptionsAreRefusedAtOnceWhileTheAgentIsLookedFor) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoInit());
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("a", nullptr, onVexoMessage));
    killAgent();
    ASSERT_TRUE(waitForLog("binder died. try to reconnect in")) << log_.dump();
    EXPECT_LT(longestRequestWhileTheAgentIsLookedFor([] {
                  return corvelOsal_vexoSubscribeToTopic("late", nullptr, onVexoMessage);
              }),
              kAtOnceMs);

    startAgent();
    ASSERT_TRUE(control_->waitForJournal([](const std::vector<std::string>& lines) {
        return std::count(lines.begin(), lines.end(), "103 a") >= 1;
    })) << log_.dump();
    // The many refused attempts for "late" left nothing behind: only "a" is sent again, and "late"
    // can still be subscribed to below.
    EXPECT_THAT(journal(), ElementsAre("101", "103 a"));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_vexoSubscribeToTopic("late", nullptr, onVexoMessage));
}

// ---------------------------------------------------------------------------------------------
// Keel

class CorvelKeelTest : public AgentTest {};

TEST_F(CorvelKeelTest, TokenWithAndWithoutHeaderNeverLogged) {
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_keelTokenInit());
    control_->setKeelToken("s3cr3t-T0ken");
    struct Case {
        uint8_t withHeader;
        const char* expected;
    } const cases[] = {
        {1, "x-tlw-access-token: s3cr3t-T0ken"},
        {0, "s3cr3t-T0ken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withHeader);
        char* token = nullptr;
        // `token` receives a string that the caller owns and releases with corvelOsal_heapFree.
        // With withHeader set, the header name, a colon and a space come before the token.
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_keelTokenGet(&token, c.withHeader));
        ASSERT_NE(nullptr, token);
        EXPECT_STREQ(c.expected, token);
        corvelOsal_heapFree(token);
    }
    // One request per get: the second call asks the agent again instead of reusing the first
    // answer.
    EXPECT_THAT(journal(), ElementsAre("401", "401"));
    // The token has 12 characters, and both calls log 12, so the logged length leaves out the
    // header even when the caller asked for it.
    EXPECT_EQ(2u, log_.countContaining(kTag, "tmp_token_len = 12"));
    EXPECT_EQ(0u, log_.countContaining(kTag, "s3cr3t")) << log_.dump();
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_keelTokenDeinit());
}

TEST_F(CorvelKeelTest, RefusesMissingOrImpossibleTokens) {
    struct Case {
        const char* name;
        std::string token;
        // -1 sends the token's true length. Any other value is claimed in its place, so the bridge
        // reads a length that does not fit the three characters that follow.
        int32_t lengthClaim;
    } const cases[] = {
        {"empty", "", -1},
        {"negative length", "abc", -4},
        {"length beyond the reply", "abc", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_->setKeelToken(c.token, c.lengthClaim);
        char sentinel = 0;
        // Starts out pointing at a local, not at null, so that a failing call which stored null in
        // the out-parameter would be noticed too.
        char* token = &sentinel;
        EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_keelTokenGet(&token, 1));
        EXPECT_EQ(&sentinel, token);
    }
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_keelTokenGet(nullptr, 0));

    control_->failCode(401, android::FAILED_TRANSACTION);
    char* token = nullptr;
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_keelTokenGet(&token, 0));
    EXPECT_EQ(nullptr, token);
    EXPECT_EQ(1u, log_.countContaining(kTag, "CORVEL_OSAL_KEEL_GET_TOKEN transact failed"));
}

// ---------------------------------------------------------------------------------------------
// BTLE

struct AdapterEvent {
    corvelOsal_status_t status;
    uint32_t state;
    // ElementsAre compares with this operator. BondEvent has none, so its fields are checked one
    // at a time.
    bool operator==(const AdapterEvent& o) const { return status == o.status && state == o.state; }
};

struct BondEvent {
    std::vector<uint8_t> bda;
    uint32_t newState;
    uint32_t prevState;
};

Events<AdapterEvent>& gAdapterEvents = *new Events<AdapterEvent>;  // never destroyed: see gConnection
Events<corvelOsal_btleScanResult_t>& gScanResults = *new Events<corvelOsal_btleScanResult_t>;  // never destroyed: see gConnection
Events<BondEvent>& gBondEvents = *new Events<BondEvent>;  // never destroyed: see gConnection

// The entries are matched by position: adapter state, scan result, bond state. Each one stores a
// copy, not the pointer it was given, so the checks can read the events after the callback has
// returned.
const corvelOsal_btleCallbacks_t kBtleCallbacks = {
    [](corvelOsal_status_t status, uint32_t state) { gAdapterEvents.push({status, state}); },
    [](const corvelOsal_btleScanResult_t* result) { gScanResults.push(*result); },
    [](const uint8_t* bda, uint32_t new_state, uint32_t prev_state) {
        // The address comes without a length; six bytes are read, the size of a Bluetooth device
        // address.
        gBondEvents.push({std::vector<uint8_t>(bda, bda + 6), new_state, prev_state});
    },
};

// gtest finds this by argument-dependent lookup to print events in failure messages, so it has to
// stay in the same namespace as AdapterEvent.
void PrintTo(const AdapterEvent& e, std::ostream* os) {
    *os << "(" << e.status << ", " << e.state << ")";
}

// Six different bytes, so an address that was reversed or cut short would show up in the journal
// and in the callbacks.
const Bda kBda = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

corvelOsal_btleBda_t bdaOf(const Bda& bytes) {
    corvelOsal_btleBda_t bda;
    // Copies all of `bytes` with no check of its own, so Bda must not be longer than the address
    // field.
    std::copy(bytes.begin(), bytes.end(), bda.address);
    return bda;
}

class CorvelBtleTest : public AgentTest {};

TEST_F(CorvelBtleTest, RequestsCarryTheirFieldsAndReadTheAnswers) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleInit(&kBtleCallbacks));
    EXPECT_EQ(CORVEL_OSAL_ERR_ALREADY_INITIALIZED, corvelOsal_btleInit(&kBtleCallbacks));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleStartScan());
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleStopScan());

    corvelOsal_btleLinkKey_t key;
    // Gives f0 to ff, which the journal prints as one rising run of hex, so a byte lost or out of
    // place is easy to see.
    for (int i = 0; i < 16; ++i) key.key[i] = static_cast<uint8_t>(0xf0 + i);
    const uint16_t uuids[] = {0xfe2c, 0x0102};
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleSetLinkKey(bdaOf(kBda), "Kesto", key, uuids, 2));
    // An empty name and an empty UUID list are both valid, and a null list is accepted because the
    // count is 0. With a count of 1 the same null is refused below, before it reaches the agent.
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleSetLinkKey(bdaOf(kBda), "", key, nullptr, 0));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_btleSetLinkKey(bdaOf(kBda), "x", key, nullptr, 1));

    uint32_t state = 0;
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleGetBondState(bdaOf(kBda), &state));
    EXPECT_EQ(12u, state);
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_btleGetBondState(bdaOf(kBda), nullptr));

    corvelOsal_btleBda_t kesto{};
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleGetKestoAddress(&kesto));
    EXPECT_THAT(kesto.address, ElementsAre(0x00, 0x1a, 0x7d, 0xda, 0x71, 0x13));

    uint16_t* list = nullptr;
    uint8_t count = 0;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleGetKestoUuids(&list, &count));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0xfe2c, list[0]);
    EXPECT_EQ(0x180f, list[1]);
    // The bridge allocates the list and the caller releases it.
    corvelOsal_heapFree(list);
    control_->setKestoUuids({});
    static uint16_t untouched;
    // Both outputs start with values that are wrong for an empty list, so the call has to
    // overwrite them: the count with 0 and the pointer with null.
    count = 9;
    list = &untouched;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleGetKestoUuids(&list, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, list);

    control_->setAdapterState(12);
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleGetAdapterState(&state));
    EXPECT_EQ(12u, state);
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleRemoveBond(bdaOf(kBda)));

    // One line per request that reached the agent, in the order of the calls. The second 205 has
    // two spaces where the empty name stands and ends in a space where the UUIDs would follow. The
    // calls refused for a second init or a null pointer left no line.
    EXPECT_THAT(journal(),
                ElementsAre("201", "203", "204",
                            "205 112233445566 Kesto f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff 2 fe2c,0102",
                            "205 112233445566  f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff 0 ",
                            "206 112233445566", "207", "208", "208", "209", "210 112233445566"));

    // A failing request is -1 and leaves the out-parameter alone.
    control_->failCode(206, android::FAILED_TRANSACTION);
    state = 77;
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_btleGetBondState(bdaOf(kBda), &state));
    EXPECT_EQ(77u, state);
}

TEST_F(CorvelBtleTest, EventsReachTheCallbacks) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleInit(&kBtleCallbacks));

    // The bridge derives the status from the state: 0 comes with -1, and the other states tried,
    // 12 and 1, come with 0.
    struct AdapterCase {
        int32_t state;
        AdapterEvent expected;
    } const adapterCases[] = {{0, {-1, 0}}, {12, {0, 12}}, {1, {0, 1}}};
    for (const AdapterCase& c : adapterCases) {
        EXPECT_EQ(0, control_->btleAdapterState(c.state).reply);
    }
    // There is no wait here, so each callback must have run by the time the agent has its reply.
    // The scan and bond checks below rely on the same.
    EXPECT_THAT(gAdapterEvents.items(),
                ElementsAre(adapterCases[0].expected, adapterCases[1].expected,
                            adapterCases[2].expected));

    struct ScanCase {
        const char* name;
        size_t bytes;
        // -1 sends the true length. Only the low 8 bits of the field count, so 288, which is 256 +
        // 32, is taken as 32 and accepted, whereas 33 is over the limit of 32 and refused.
        int32_t lengthField;
        int32_t reply;
    } const scanCases[] = {
        {"32 bytes", 32, -1, 0},
        {"no data", 0, -1, 0},
        {"33 bytes", 33, -1, CORVEL_OSAL_ERR_INVALID_PARAM},
        {"length 288 counts as 32", 288, 288, 0},
    };
    for (const ScanCase& c : scanCases) {
        SCOPED_TRACE(c.name);
        gScanResults.clear();
        const std::vector<uint8_t> data = pattern(c.bytes);
        EXPECT_EQ(c.reply, control_->btleScanResult(kBda, -67, data, c.lengthField).reply);
        if (c.reply != 0) {
            EXPECT_THAT(gScanResults.items(), IsEmpty());
            continue;
        }
        ASSERT_EQ(1u, gScanResults.items().size());
        const corvelOsal_btleScanResult_t r = gScanResults.items()[0];
        const size_t length = std::min<size_t>(c.bytes, 32);
        EXPECT_EQ(length, r.data_len);
        EXPECT_THAT(r.bda, ElementsAre(0x11, 0x22, 0x33, 0x44, 0x55, 0x66));
        EXPECT_EQ(-67, r.rssi);
        // The whole 32-byte field is compared, so the bytes beyond data_len must be zero. For the
        // case with no data that means 32 zeros.
        std::vector<uint8_t> expected(32, 0);
        std::copy(data.begin(), data.begin() + length, expected.begin());
        EXPECT_EQ(expected, std::vector<uint8_t>(r.data, r.data + 32));
    }
    EXPECT_EQ(1u, log_.countContaining(kTag, "invalid scan data size. size = 33"));

    // The new state goes first and the previous one second. The two values differ so that a swap
    // would be caught.
    EXPECT_EQ(0, control_->btleBondState(kBda, 12, 11).reply);
    ASSERT_EQ(1u, gBondEvents.items().size());
    EXPECT_THAT(gBondEvents.items()[0].bda, ElementsAre(0x11, 0x22, 0x33, 0x44, 0x55, 0x66));
    EXPECT_EQ(12u, gBondEvents.items()[0].newState);
    EXPECT_EQ(11u, gBondEvents.items()[0].prevState);
    EXPECT_TRUE(log_.countContaining(
        kTag, "bda = 112233445566, new_state = 12, prev_state = 11") == 1);

    // A truncated event is refused rather than read past its end.
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM,
              control_->sendEvent(AgentModule::Btle, 3, {kiro::sim::EventArg::int32(1)}).reply);
    // The count is still 1, so the truncated event did not reach the callback with made-up fields.
    EXPECT_EQ(1u, gBondEvents.items().size());

    EXPECT_EQ(android::UNKNOWN_TRANSACTION, control_->sendEvent(AgentModule::Btle, 7, {}).status);
    EXPECT_EQ(1u, log_.countContaining(kTag, "opcode is not handled. code = 7"));
}

TEST_F(CorvelBtleTest, ReportsTheAgentsDeathAndReturn) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleInit(&kBtleCallbacks));
    killAgent();
    // The callback is how the bridge announces the death, so once it has arrived the requests
    // below are sure to meet a bridge that knows the agent is gone.
    ASSERT_TRUE(gAdapterEvents.waitFor(1)) << log_.dump();
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_btleStartScan());
    uint32_t state = 99;
    // Unlike the other requests, this one succeeds without an agent: it reports state 0 and
    // overwrites the 99.
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleGetAdapterState(&state));
    EXPECT_EQ(0u, state);

    startAgent();
    ASSERT_TRUE(gAdapterEvents.waitFor(2)) << log_.dump();
    // The death is reported just like an adapter in state 0, and the return as state 1.
    EXPECT_THAT(gAdapterEvents.items(), ElementsAre(AdapterEvent{-1, 0}, AdapterEvent{0, 1}));
    // After registering, the bridge asks for the adapter state with 209, which is how it can
    // report state 1 although the agent has sent no event.
    EXPECT_THAT(journal(), ElementsAre("201", "209"));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_btleStartScan());
    EXPECT_EQ(0, control_->btleAdapterState(12).reply);
    EXPECT_EQ(3u, gAdapterEvents.items().size());
}

// Requests hold the BTLE mutex across their transactions, but the reconnect looks for the agent
// without it: while the agent is gone a request is refused at once.
TEST_F(CorvelBtleTest, RequestsAreRefusedAtOnceWhileTheAgentIsLookedFor) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleInit(&kBtleCallbacks));
    killAgent();
    ASSERT_TRUE(gAdapterEvents.waitFor(1)) << log_.dump();
    EXPECT_LT(longestRequestWhileTheAgentIsLookedFor([] { return corvelOsal_btleStartScan(); }),
              kAtOnceMs);

    startAgent();
    // Polls with the request itself, as a scan may be refused until the bridge has finished
    // reconnecting.
    EXPECT_TRUE(eventually([] { return corvelOsal_btleStartScan() == CORVEL_OSAL_OK; }))
        << log_.dump();
    // Refused scans never reach the agent and polling stops at the first success, so there is a
    // single "203". It comes after "209", so no scan was accepted before the bridge had read the
    // adapter state.
    EXPECT_THAT(journal(), ElementsAre("201", "209", "203"));
}

// Without an adapter callback nothing is told of the agent's death, yet the bridge must still
// drop the dead agent and come back to it.
TEST_F(CorvelBtleTest, ReconnectsWithoutCallbacksAndRefusesTheirEvents) {
    corvelOsal_btleBda_t bda{};
    uint32_t state = 0;
    uint16_t* list = nullptr;
    uint8_t count = 0;
    // The null check comes before the check for init here: a null pointer is reported as such even
    // while the module is uninitialised.
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_btleGetKestoAddress(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_btleStartScan());
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_btleGetKestoAddress(&bda));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_btleGetAdapterState(&state));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_btleGetKestoUuids(&list, &count));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_btleRemoveBond(bda));
    // A refused init leaves the module uninitialised, as the init with an empty table below still
    // succeeds.
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_btleInit(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_SUPPORTED, corvelOsal_btleDeinit());

    // A table whose entries are all null is accepted, unlike a null table. The bridge answers each
    // event that has no callback with CORVEL_OSAL_ERR_NULL_POINTER.
    const corvelOsal_btleCallbacks_t none = {};
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleInit(&none));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, control_->btleAdapterState(1).reply);
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, control_->btleScanResult(kBda, 0, {1}).reply);
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, control_->btleBondState(kBda, 1, 2).reply);

    killAgent();
    // With no callback to wait on, the case learns of the death, and later of the return, by
    // repeating a request until its answer changes.
    EXPECT_TRUE(eventually([] { return corvelOsal_btleStartScan() == CORVEL_OSAL_ERR_TRY_AGAIN; }));
    startAgent();
    EXPECT_TRUE(eventually([] { return corvelOsal_btleStartScan() == CORVEL_OSAL_OK; }))
        << log_.dump();
    EXPECT_EQ(2u, log_.countContaining(kTag, "adapter_state_change_cb == NULL"));
}

// ---------------------------------------------------------------------------------------------
// Kiro

struct PeerEvent {
    std::vector<uint8_t> peer;
    uint32_t state;
    corvelOsal_status_t status;
};

struct KiroMessage {
    std::vector<uint8_t> peer;
    std::vector<uint8_t> data;
    uint32_t size;
};

// Never destroyed: the bridge keeps its callbacks for good, and the agent's death may be reported
// on a pool thread while the test process exits.
Events<uint32_t>& gConnection = *new Events<uint32_t>;
Events<PeerEvent>& gAccessoryStates = *new Events<PeerEvent>;
Events<PeerEvent>& gMessagesSent = *new Events<PeerEvent>;
Events<KiroMessage>& gKiroMessages = *new Events<KiroMessage>;

// Reads the peer as raw bytes, the address followed by the two further bytes, so that it can be
// compared in one go with the eight bytes of a KiroPeer.
std::vector<uint8_t> peerBytes(const corvelOsal_kiroPeer_t* peer) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(peer),
                                reinterpret_cast<const uint8_t*>(peer) + sizeof(*peer));
}

// Matched by position: service connection, accessory state, message sent, message received. The
// peer and the data are copied before each callback returns.
const corvelOsal_kiroCallbacks_t kKiroCallbacks = {
    [](uint32_t state) { gConnection.push(state); },
    [](const corvelOsal_kiroPeer_t* peer, uint32_t state, corvelOsal_status_t status) {
        gAccessoryStates.push({peerBytes(peer), state, status});
    },
    [](const corvelOsal_kiroPeer_t* peer, corvelOsal_status_t status) {
        gMessagesSent.push({peerBytes(peer), 0, status});
    },
    [](const corvelOsal_kiroPeer_t* peer, const uint8_t* data, uint32_t size) {
        gKiroMessages.push({peerBytes(peer), std::vector<uint8_t>(data, data + size), size});
    },
};

// The same peer in the simulator's form and, below, in the API's form. The two must stay equal,
// because the events are sent with one and the requests with the other, and the journal prints
// both as a1a2a3a4a5a60780.
const KiroPeer kPeer = {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0x07, 0x80};
const corvelOsal_kiroPeer_t kOsalPeer = {{0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6}, {0x07, 0x80}};

class CorvelKiroTest : public AgentTest {};

TEST_F(CorvelKiroTest, RequestsCarryThePeerAndTheMessage) {
    // kiroPeerAvailable looks at its pointer before the module's state, whereas kiroConnect checks
    // for init first and so reports a null peer as not initialised.
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_kiroPeerAvailable(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_kiroPeerAvailable(kOsalPeer.bda));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_kiroConnect(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_kiroDisconnect(&kOsalPeer));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_INITIALIZED, corvelOsal_kiroSendMessage(&kOsalPeer, nullptr, 0));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_kiroInit(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NOT_SUPPORTED, corvelOsal_kiroDeinit());

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroInit(&kKiroCallbacks));
    EXPECT_EQ(CORVEL_OSAL_ERR_ALREADY_INITIALIZED, corvelOsal_kiroInit(&kKiroCallbacks));
    // Once the module is initialised, a null peer is answered with CORVEL_OSAL_ERR_TRY_AGAIN, the
    // same code as for an absent agent, and not with a null pointer error.
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_kiroConnect(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_kiroDisconnect(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_kiroSendMessage(nullptr, nullptr, 0));
    // A null message is refused only when its size is not 0. The empty message sent below with a
    // null pointer is valid and reaches the agent.
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_kiroSendMessage(&kOsalPeer, nullptr, 3));

    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroPeerAvailable(kOsalPeer.bda));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroConnect(&kOsalPeer));
    const uint8_t message[] = {0x00, 0x7f, 0x80, 0xff};
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroSendMessage(&kOsalPeer, message, sizeof(message)));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroSendMessage(&kOsalPeer, nullptr, 0));
    const std::vector<uint8_t> longest = pattern(255);
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroSendMessage(&kOsalPeer, longest.data(), 255));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroDisconnect(&kOsalPeer));

    const std::vector<std::string> lines = journal();
    // The registration and the six accepted requests. None of the refused calls above left a line.
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("301", lines[0]);
    EXPECT_EQ("303 a1a2a3a4a5a6", lines[1]);
    EXPECT_EQ("304 a1a2a3a4a5a60780", lines[2]);
    EXPECT_EQ("306 a1a2a3a4a5a60780 4 007f80ff", lines[3]);
    EXPECT_EQ("306 a1a2a3a4a5a60780 0 ", lines[4]);
    // rfind with position 0 tests whether the line starts with this text, so the 255-byte message
    // is checked by its size and its first three bytes, 01 08 0f.
    EXPECT_EQ(0u, lines[5].rfind("306 a1a2a3a4a5a60780 255 01080f", 0));
    EXPECT_EQ("305 a1a2a3a4a5a60780", lines[6]);

    control_->failCode(304, android::FAILED_TRANSACTION);
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_kiroConnect(&kOsalPeer));
}

TEST_F(CorvelKiroTest, EventsReachTheCallbacks) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroInit(&kKiroCallbacks));
    const std::vector<uint8_t> peer(kPeer.begin(), kPeer.end());

    EXPECT_EQ(1, control_->kiroServiceConnection(1).delivered);
    EXPECT_THAT(gConnection.items(), ElementsAre(1u));

    // Only the low 8 bits of a status count.
    struct StatusCase {
        // Zero in those bits means success and any other value becomes -1: 256 has a low byte of 0
        // and passes, while -1 has 0xff and fails like 5.
        int32_t sent;
        corvelOsal_status_t expected;
    } const statusCases[] = {{0, 0}, {5, -1}, {256, 0}, {-1, -1}};
    for (const StatusCase& c : statusCases) {
        SCOPED_TRACE(c.sent);
        gAccessoryStates.clear();
        gMessagesSent.clear();
        EXPECT_EQ(1, control_->kiroAccessoryState(kPeer, 3, c.sent).delivered);
        EXPECT_EQ(1, control_->kiroMessageSent(kPeer, c.sent).delivered);
        ASSERT_EQ(1u, gAccessoryStates.items().size());
        ASSERT_EQ(1u, gMessagesSent.items().size());
        EXPECT_EQ(peer, gAccessoryStates.items()[0].peer);
        EXPECT_EQ(3u, gAccessoryStates.items()[0].state);
        EXPECT_EQ(c.expected, gAccessoryStates.items()[0].status);
        EXPECT_EQ(peer, gMessagesSent.items()[0].peer);
        EXPECT_EQ(c.expected, gMessagesSent.items()[0].status);
    }

    struct MessageCase {
        const char* name;
        size_t bytes;
        int32_t sizeField;
        size_t delivered;  // 0: not delivered
    } const messageCases[] = {
        {"ten bytes", 10, -1, 10},
        {"size 300 counts as 44", 300, 300, 44},
        {"size 0 is not delivered", 0, -1, 0},
    };
    for (const MessageCase& c : messageCases) {
        SCOPED_TRACE(c.name);
        gKiroMessages.clear();
        const std::vector<uint8_t> data = pattern(c.bytes);
        // As with Vexo, this counts the callbacks the event went to, so it is 1 even for the empty
        // message that the bridge then does not pass on.
        EXPECT_EQ(1, control_->kiroMessage(kPeer, data, c.sizeField).delivered);
        // This is where Kiro differs from Vexo: an empty message is dropped and logged as a failed
        // allocation of size 0, while a Vexo subscriber is called with a null pointer.
        if (c.delivered == 0) {
            EXPECT_THAT(gKiroMessages.items(), IsEmpty());
            continue;
        }
        ASSERT_EQ(1u, gKiroMessages.items().size());
        EXPECT_EQ(peer, gKiroMessages.items()[0].peer);
        EXPECT_EQ(c.delivered, gKiroMessages.items()[0].size);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + c.delivered),
                  gKiroMessages.items()[0].data);
    }
    EXPECT_EQ(1u, log_.countContaining(kTag, "alloc memory for message failed. size = 0"));

    EXPECT_EQ(android::UNKNOWN_TRANSACTION, control_->sendEvent(AgentModule::Kiro, 7, {}).status);
    EXPECT_EQ(1u, log_.countContaining(kTag, "opcode is not handled. code = 7"));
}

TEST_F(CorvelKiroTest, ReportsTheAgentsDeathAndReturn) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroInit(&kKiroCallbacks));
    killAgent();
    ASSERT_TRUE(gConnection.waitFor(1)) << log_.dump();
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_kiroConnect(&kOsalPeer));
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_kiroPeerAvailable(kOsalPeer.bda));

    startAgent();
    ASSERT_TRUE(gConnection.waitFor(2)) << log_.dump();
    EXPECT_THAT(gConnection.items(), ElementsAre(0u, 1u));
    // The return needs only the registration. The Kiro bridge reports state 1 without asking the
    // agent anything, unlike BTLE, which also reads the adapter state.
    EXPECT_THAT(journal(), ElementsAre("301"));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroConnect(&kOsalPeer));
}

// The reconnect looks for the agent without the Kiro mutex: while the agent is gone every
// request answers -14 at once, not after the lookup, and the agent that returns is registered
// with once.
TEST_F(CorvelKiroTest, RequestsAnswerAtOnceWhileTheAgentIsLookedFor) {
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroInit(&kKiroCallbacks));
    killAgent();
    ASSERT_TRUE(gConnection.waitFor(1)) << log_.dump();
    EXPECT_LT(longestRequestWhileTheAgentIsLookedFor([] { return corvelOsal_kiroConnect(&kOsalPeer); }),
              kAtOnceMs);

    startAgent();
    ASSERT_TRUE(gConnection.waitFor(2)) << log_.dump();
    EXPECT_THAT(gConnection.items(), ElementsAre(0u, 1u));
    EXPECT_THAT(journal(), ElementsAre("301"));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroConnect(&kOsalPeer));
}

TEST_F(CorvelKiroTest, ReconnectsWithoutAConnectionCallback) {
    corvelOsal_kiroCallbacks_t callbacks = kKiroCallbacks;
    // Only this entry is cleared, so the bridge has to skip the missing callback on both the death
    // and the return and still reconnect.
    callbacks.service_connection_changed_cb = nullptr;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroInit(&callbacks));
    killAgent();
    EXPECT_TRUE(eventually(
        [] { return corvelOsal_kiroConnect(&kOsalPeer) == CORVEL_OSAL_ERR_TRY_AGAIN; }));
    startAgent();
    EXPECT_TRUE(eventually([] { return corvelOsal_kiroConnect(&kOsalPeer) == CORVEL_OSAL_OK; }))
        << log_.dump();
    // The list is not matched exactly, because the connect request that ended the polling leaves a
    // line of its own besides the registration.
    EXPECT_THAT(journal(), ::testing::Contains("301"));
    EXPECT_THAT(gConnection.items(), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Bridges started before the agent

// Runs `body` on a thread of its own that is never joined, so that a bridge that never returns
// fails the test instead of hanging it.
std::shared_future<corvelOsal_status_t> inBackground(std::function<corvelOsal_status_t()> body) {
    // A promise and a detached thread are used instead of std::async, whose future would block in
    // its destructor until the body returned. The thread shares ownership of the promise, so it
    // can still set the value after this function has returned.
    auto promise = std::make_shared<std::promise<corvelOsal_status_t>>();
    std::shared_future<corvelOsal_status_t> result = promise->get_future().share();
    std::thread([promise, body] { promise->set_value(body()); }).detach();
    return result;
}

// The agent comes up long after the bridges started: each keeps looking, says so, and then
// registers as if the agent had been there from the start.
TEST(CorvelAgentAbsentTest, BridgesStartedBeforeTheAgentWaitForIt) {
    // This test does not use the AgentTest fixture, so it sets the retry period itself and puts 0
    // back at the end.
    android::corvelagent::setRetryPeriodMsForTesting(500);
    LogCapture log;
    BinderSandbox sandbox;
    // Forked before any thread of this test, held back until the gate file appears.
    const std::string gate = sandbox.dir() + "/agent.gate";
    // With `sh -c`, the arguments after the script become $0, the agent's path, and $1, the gate
    // file. The exec turns the shell into the agent, so the child process held here is the agent
    // itself and not a shell around it.
    ChildProcess agent = ChildProcess::exec(
        "/bin/sh", {"-c", "while [ ! -e \"$1\" ]; do sleep 0.05; done; exec \"$0\" --token late",
                    CORVEL_AGENT_PATH, gate});

    // Written by a background thread, so it may be read only after that bridge's future is ready.
    char* token = nullptr;
    const std::pair<const char*, std::shared_future<corvelOsal_status_t>> bridges[] = {
        {"corvelOsal_vexoInit", inBackground([] { return corvelOsal_vexoInit(); })},
        {"corvelOsal_btleInit", inBackground([] { return corvelOsal_btleInit(&kBtleCallbacks); })},
        {"corvelOsal_kiroInit", inBackground([] { return corvelOsal_kiroInit(&kKiroCallbacks); })},
        {"corvelOsal_keelTokenGet",
         inBackground([&token] { return corvelOsal_keelTokenGet(&token, 0); })},
    };
    for (const auto& bridge : bridges) {
        // The log lines begin with the function's name and "(L", so this prefix ties a miss to one
        // bridge and keeps the misses of the other three out of its count.
        const std::string prefix = std::string(bridge.first) + "(L";
        // Two misses each, so that a bridge that tries again only once and then gives up is
        // still waiting when the agent comes.
        const auto missed = [&] {
            // Counted afresh from the whole log on each call. The expected text says 0 s because
            // the period of 500 ms is less than one whole second.
            size_t misses = 0;
            for (const kiro::testing::LogLine& line : log.lines()) {
                if (line.tag == kTag && line.priority == ANDROID_LOG_WARN &&
                    line.text.rfind(prefix, 0) == 0 &&
                    line.text.find("): get service failed. retrying in 0 s. service = "
                                   "com.talvane.corvel.CorvelAgentSystemService") !=
                        std::string::npos) {
                    ++misses;
                }
            }
            return misses >= 2;
        };
        // Two misses need two lookups of about five seconds and the pause between them, so 40
        // seconds leaves ample room.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (!missed() && std::chrono::steady_clock::now() < deadline) usleep(20000);
        EXPECT_TRUE(missed()) << bridge.first << "\n" << log.dump();
    }
    for (const auto& bridge : bridges) {
        // A wait of zero only asks whether the bridge has returned. It must still be inside its
        // call, since the gate is closed and there is no agent to answer it.
        EXPECT_EQ(std::future_status::timeout, bridge.second.wait_for(std::chrono::seconds(0)))
            << bridge.first << " gave up without the agent";
    }

    { std::ofstream(gate) << "go\n"; }
    for (const auto& bridge : bridges) {
        // The wait is bounded because get() on a bridge that never returns would block for good.
        ASSERT_EQ(std::future_status::ready, bridge.second.wait_for(std::chrono::seconds(30)))
            << bridge.first << "\n" << log.dump();
        EXPECT_EQ(CORVEL_OSAL_OK, bridge.second.get()) << bridge.first;
    }
    ASSERT_NE(nullptr, token);
    EXPECT_STREQ("late", token);
    corvelOsal_heapFree(token);

    const std::unique_ptr<CorvelAgentControl> control = CorvelAgentControl::connect();
    ASSERT_NE(nullptr, control);
    // The four bridges run on threads of their own, so neither the order of their lines nor
    // further requests after a registration are fixed here.
    EXPECT_THAT(control->journal(), ::testing::IsSupersetOf({"101", "201", "301", "401"}));
    // Each bridge missed the agent several times but must have registered only once.
    EXPECT_EQ(1, control->registered(AgentModule::Vexo));
    EXPECT_EQ(1, control->registered(AgentModule::Btle));
    EXPECT_EQ(1, control->registered(AgentModule::Kiro));
    // The callback interfaces the agent's side knows them by.
    EXPECT_THAT(control->callbackDescriptors(AgentModule::Vexo),
                ElementsAre("com.talvane.android.service.corvelservice.ICorvelOsalVEXO"));
    EXPECT_THAT(control->callbackDescriptors(AgentModule::Btle),
                ElementsAre("com.talvane.android.service.corvelservice.ICorvelOsalBtLe"));
    EXPECT_THAT(control->callbackDescriptors(AgentModule::Kiro),
                ElementsAre("com.talvane.android.service.corvelservice.ICorvelOsalKiro"));
    android::corvelagent::setRetryPeriodMsForTesting(0);
}

// ---------------------------------------------------------------------------------------------
// The corvel_agent program the demo runs: its script and its send command.

TEST(CorvelAgentProgramTest, ScriptAndSendCommandsReachTheBridges) {
    LogCapture log;
    BinderSandbox sandbox;
    const std::string script = sandbox.dir() + "/agent.script";
    {
        FILE* file = fopen(script.c_str(), "w");
        ASSERT_NE(nullptr, file);
        // The script waits for the registration before it sends the connection event, since before
        // that there is no callback to send it to.
        fputs("# the bridge reports the accessory service as soon as it registers\n"
              "wait-registered kiro\n"
              "kiro.connection 1\n",
              file);
        fclose(file);
    }
    ChildProcess agent =
        ChildProcess::exec(CORVEL_AGENT_PATH, {"--token", "from-the-command-line", "--script", script});

    // Nothing here waits for the agent to come up, as the init itself keeps looking until the
    // agent is there.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_kiroInit(&kKiroCallbacks));
    ASSERT_TRUE(gConnection.waitFor(1)) << log.dump();
    EXPECT_THAT(gConnection.items(), ElementsAre(1u));

    char* token = nullptr;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_keelTokenGet(&token, 0));
    EXPECT_STREQ("from-the-command-line", token);
    corvelOsal_heapFree(token);

    // A second run of the program, in its send mode, passes events on to the bridge through the
    // agent that is already running. The first command is well formed and the second is not.
    ChildProcess send = ChildProcess::exec(
        CORVEL_AGENT_PATH, {"send", "kiro.message a1a2a3a4a5a60780 c0ffee", "kiro.sent 00"});
    EXPECT_EQ(2, send.wait()) << "a malformed command makes send fail";
    // The good command took effect although the run as a whole reported failure, so commands are
    // carried out one by one and not rejected together.
    ASSERT_TRUE(gKiroMessages.waitFor(1));
    EXPECT_EQ((std::vector<uint8_t>{0xc0, 0xff, 0xee}), gKiroMessages.items()[0].data);
}

}  // namespace

