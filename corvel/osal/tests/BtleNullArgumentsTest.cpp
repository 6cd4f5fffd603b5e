// The BTLE requests' refusal of missing arguments, against the simulated agent in a child
// process: each is told apart from the state checks that follow it, logs one warning under the
// request's own name, and sends nothing. Each case runs in a process of its own.
#include "corvel_osal.h"

#include "agent_service.h"

#include <binder_testing/BinderSandbox.h>
#include <corvel_agent_sim/CorvelAgentControl.h>
#include <logcapture/LogCapture.h>

#include <android/log.h>
#include <utils/Errors.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using kiro::sim::CorvelAgentControl;
using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;
using kiro::testing::LogCapture;
using kiro::testing::LogLine;
using ::testing::ElementsAre;

namespace {

constexpr char kTag[] = "corvel_osal";

// A line "function(Lnnn): text" with the priority and tag given; the source line is free.
struct Expected {
    int priority;
    std::string function;
    std::string text;
};

bool matches(const LogLine& line, const Expected& expected) {
    if (line.tag != kTag || line.priority != expected.priority) return false;
    static const std::regex format("^([A-Za-z_0-9]+)\\(L[0-9]+\\): (.*)$");
    std::smatch match;
    if (!std::regex_match(line.text, match, format)) return false;
    return match[1] == expected.function && match[2] == expected.text;
}

// The lines of the layer logged under `function`: other threads (the reconnect timer) may log
// meanwhile under their own names.
std::vector<LogLine> linesOf(const LogCapture& log, const std::string& function) {
    std::vector<LogLine> lines;
    const std::string prefix = function + "(L";
    for (const LogLine& line : log.linesWithTag(kTag)) {
        if (line.text.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
}

std::string describe(const std::vector<LogLine>& lines) {
    std::string out;
    for (const LogLine& line : lines) {
        out += std::to_string(line.priority) + "/" + line.tag + ": " + line.text + "\n";
    }
    return out;
}

corvelOsal_btleBda_t address() {
    corvelOsal_btleBda_t bda;
    const uint8_t bytes[] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    for (int i = 0; i < 6; ++i) bda.address[i] = bytes[i];
    return bda;
}

corvelOsal_btleLinkKey_t linkKey() {
    corvelOsal_btleLinkKey_t key;
    for (int i = 0; i < 16; ++i) key.key[i] = static_cast<uint8_t>(0x80 + i);
    return key;
}

// The out-parameter a refused request was given besides the missing one: it stays as it was.
uint8_t gCount = 0;
uint16_t gUntouched = 0;
uint16_t* gList = nullptr;

void resetOuts() {
    gCount = 0x5a;
    gList = &gUntouched;
}

struct Case {
    const char* name;
    std::function<corvelOsal_status_t()> call;
    Expected warning;
};

const uint16_t kUuids[] = {0xfe2c};

// Every request with an argument it cannot do without.
std::vector<Case> nullCases() {
    const int W = ANDROID_LOG_WARN;
    return {
            {"kesto address", [] { return corvelOsal_btleGetKestoAddress(nullptr); },
             {W, "corvelOsal_btleGetKestoAddress", "out_bda = NULL"}},
            {"kesto uuids without a list",
             [] { return corvelOsal_btleGetKestoUuids(nullptr, &gCount); },
             {W, "corvelOsal_btleGetKestoUuids", "NULL parameter"}},
            {"kesto uuids without a count",
             [] { return corvelOsal_btleGetKestoUuids(&gList, nullptr); },
             {W, "corvelOsal_btleGetKestoUuids", "NULL parameter"}},
            {"adapter state", [] { return corvelOsal_btleGetAdapterState(nullptr); },
             {W, "corvelOsal_btleGetAdapterState", "NULL parameter"}},
            {"bond state", [] { return corvelOsal_btleGetBondState(address(), nullptr); },
             {W, "corvelOsal_btleGetBondState", "NULL parameter"}},
            {"link key without a name",
             [] { return corvelOsal_btleSetLinkKey(address(), nullptr, linkKey(), kUuids, 1); },
             {W, "corvelOsal_btleSetLinkKey", "NULL parameter"}},
            {"link key with uuids counted but missing",
             [] { return corvelOsal_btleSetLinkKey(address(), "Kesto", linkKey(), nullptr, 3); },
             {W, "corvelOsal_btleSetLinkKey", "NULL parameter"}},
    };
}

class BtleNullArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        android::corvelagent::setRetryPeriodMsForTesting(500);
        agent_ = std::make_unique<ChildProcess>(ChildProcess::exec(CORVEL_AGENT_PATH, {}));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            control_ = CorvelAgentControl::connect();
            if (control_ != nullptr && control_->binder()->pingBinder() == android::OK) return;
            control_.reset();
            usleep(10000);
        }
        FAIL() << "the simulated agent did not come up";
    }

    void TearDown() override { android::corvelagent::setRetryPeriodMsForTesting(0); }

    // Runs every case: each gives -9 with its one warning and nothing else of the layer, leaves
    // the out-parameters alone, and reaches no agent (the journal stays as `journal`).
    void expectEveryCaseRefused(const std::vector<std::string>& journal) {
        for (const Case& c : nullCases()) {
            SCOPED_TRACE(c.name);
            resetOuts();
            log_.clear();
            EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, c.call());
            const std::vector<LogLine> lines = linesOf(log_, c.warning.function);
            ASSERT_EQ(1u, lines.size()) << describe(lines);
            EXPECT_TRUE(matches(lines[0], c.warning)) << describe(lines);
            EXPECT_EQ(0x5a, gCount);
            EXPECT_EQ(&gUntouched, gList);
        }
        if (control_ != nullptr) {
            EXPECT_EQ(journal, control_->journal());
        }
    }

    LogCapture log_;
    BinderSandbox sandbox_;
    std::unique_ptr<ChildProcess> agent_;
    std::unique_ptr<CorvelAgentControl> control_;
};

void onAdapterState(corvelOsal_status_t, uint32_t) {}

const corvelOsal_btleCallbacks_t kCallbacks = {onAdapterState, nullptr, nullptr};

// The argument check comes first: before init it is not "not initialized", with the agent
// there nothing is asked of it, and with the agent gone it is not "try again" (nor, for the
// adapter state, a 0 stored through a null pointer).
TEST_F(BtleNullArgumentsTest, RefusedBeforeInitWithTheAgentAndWithoutIt) {
    {
        SCOPED_TRACE("before init");
        expectEveryCaseRefused({});
    }

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleInit(&kCallbacks));
    {
        SCOPED_TRACE("agent present");
        expectEveryCaseRefused({"201"});
    }

    agent_->kill();
    agent_->wait();
    agent_.reset();
    control_.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (corvelOsal_btleStartScan() != CORVEL_OSAL_ERR_TRY_AGAIN &&
           std::chrono::steady_clock::now() < deadline) {
        usleep(5000);
    }
    ASSERT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_btleStartScan()) << log_.dump();
    {
        SCOPED_TRACE("agent gone");
        expectEveryCaseRefused({});
    }
}

// Init without its table refuses before anything else, already initialised or not, and never
// looks for the agent.
TEST_F(BtleNullArgumentsTest, InitWithoutCallbacks) {
    const Expected refusal = {ANDROID_LOG_ERROR, "corvelOsal_btleInit", "invalid parameter(s)"};
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_btleInit(nullptr));
    std::vector<LogLine> lines = log_.linesWithTag(kTag);
    ASSERT_EQ(1u, lines.size()) << describe(lines);
    EXPECT_TRUE(matches(lines[0], refusal)) << describe(lines);
    EXPECT_THAT(control_->journal(), ::testing::IsEmpty());

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_btleInit(&kCallbacks));
    log_.clear();
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_btleInit(nullptr));
    lines = log_.linesWithTag(kTag);
    ASSERT_EQ(1u, lines.size()) << describe(lines);
    EXPECT_TRUE(matches(lines[0], refusal)) << describe(lines);
    EXPECT_THAT(control_->journal(), ElementsAre("201"));
}

}  // namespace
