// The wait-for-service loop and the death recipient, without any service.
#include <gtest/gtest.h>

#include <android/log.h>
#include <logcapture/LogCapture.h>

#include <com/talvane/quillet/managers/ManagerBase.h>
#include <com/talvane/quillet/utils/QuilletDeathRecipient.h>

#include "WaitStep.h"

namespace {

using com::talvane::quillet::managers::ManagerBase;
using com::talvane::quillet::managers::setWaitStepSleepForTesting;
using com::talvane::quillet::utils::QuilletDeathRecipient;

// The using declaration makes initializeHelper public, so the tests can run the wait loop
// directly. initialize has no part in them.
class WaitingManager : public ManagerBase {
public:
    int initialize(int) override { return 0; }
    using ManagerBase::initializeHelper;
};

struct WaitCase {
    int timeoutSeconds;
    // How many readiness tests answer "not ready" before the first "ready"; -1: never ready.
    int notReadyAnswers;
    // 0 when the service became ready, 1 when the wait ran out.
    int expectedResult;
    size_t expectedSteps;
};

class WaitLoopTest : public ::testing::TestWithParam<WaitCase> {
protected:
    // Records each sleep instead of sleeping, so the longer timeouts take no real time and the
    // number and length of the steps can be checked.
    void SetUp() override {
        setWaitStepSleepForTesting([this](unsigned seconds) { slept.push_back(seconds); });
    }
    // The replacement sleep captures this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { setWaitStepSleepForTesting(nullptr); }

    std::vector<unsigned> slept;
    kiro::testing::LogCapture logs;
};

TEST_P(WaitLoopTest, StepsAndResult) {
    const WaitCase& c = GetParam();
    int tests = 0;
    WaitingManager manager;
    int result = manager.initializeHelper("WaitTag", c.timeoutSeconds, [&] {
        // With notReadyAnswers at 2, the tests numbered 0 and 1 answer false and the third answers
        // true. A negative value stops at the first condition and never becomes ready.
        return c.notReadyAnswers >= 0 && tests++ >= c.notReadyAnswers;
    });

    EXPECT_EQ(result, c.expectedResult);
    ASSERT_EQ(slept.size(), c.expectedSteps);
    for (unsigned seconds : slept) {
        EXPECT_EQ(seconds, 5u);
    }
    EXPECT_EQ(logs.countContaining("WaitTag", "waitingForSvcReady"), c.expectedSteps)
            << logs.dump();
    // The logged time is a running total that includes the step being logged: 5s, 10s and 15s for
    // three steps.
    for (size_t step = 1; step <= c.expectedSteps; ++step) {
        std::string line = "waitingForSvcReady,totalWaitTime=" + std::to_string(step * 5) + "s";
        EXPECT_TRUE(logs.contains("WaitTag", line, ANDROID_LOG_DEBUG)) << line << logs.dump();
    }
}

// A service that never gets ready costs timeout / 5 + 1 steps, in integer division: 4 gives 1, 5
// gives 2 and 10 gives 3. For -5 the sum is 0, so there is one test and no wait. Readiness is
// tested once more after the last step, which is why {10, 3} still succeeds.
INSTANTIATE_TEST_SUITE_P(
        Timeouts, WaitLoopTest,
        ::testing::Values(WaitCase{30, 0, 0, 0},  // up at once: no step at all
                          WaitCase{-5, -1, 1, 0}, // below -4: one test, no wait
                          WaitCase{-5, 0, 0, 0},
                          WaitCase{-4, -1, 1, 1}, // -4 / 5 truncates to 0: one step
                          WaitCase{-3, -1, 1, 1}, WaitCase{0, -1, 1, 1}, WaitCase{4, -1, 1, 1},
                          WaitCase{5, -1, 1, 2},
                          WaitCase{10, -1, 1, 3}, // three steps, 15 s, not two
                          WaitCase{10, 2, 0, 2},  // ready at the third test
                          WaitCase{10, 3, 0, 3}), // ready only at the very last test
        [](const ::testing::TestParamInfo<WaitCase>& info) {
            // GoogleTest parameter names must be unique and can't contain a minus sign, so {-5,
            // -1} becomes "TimeoutMinus5NeverReady".
            const WaitCase& c = info.param;
            std::string timeout = c.timeoutSeconds < 0 ? "Minus" + std::to_string(-c.timeoutSeconds)
                                                       : std::to_string(c.timeoutSeconds);
            std::string ready = c.notReadyAnswers < 0
                                        ? "NeverReady"
                                        : "ReadyAfter" + std::to_string(c.notReadyAnswers);
            return "Timeout" + timeout + ready;
        });

// Calling an empty std::function throws, so the loop has to check for one. It then waits its
// single step for timeout 0 and returns 1.
TEST(WaitLoop, EmptyReadinessTestCountsAsNeverReady) {
    setWaitStepSleepForTesting([](unsigned) {});
    WaitingManager manager;
    EXPECT_EQ(manager.initializeHelper("WaitTag", 0, std::function<bool()>()), 1);
    setWaitStepSleepForTesting(nullptr);
}

// binderDied is called directly with a null weak pointer, so no real binder has to die. Two
// notices must give two calls: the recipient does not disarm itself after the first.
TEST(QuilletDeathRecipient, CallsItsCallbackOncePerNoticeAndToleratesNone) {
    int calls = 0;
    android::sp<QuilletDeathRecipient> recipient = new QuilletDeathRecipient([&] { ++calls; });
    recipient->binderDied(android::wp<android::IBinder>());
    recipient->binderDied(android::wp<android::IBinder>());
    EXPECT_EQ(calls, 2);

    android::sp<QuilletDeathRecipient> empty = new QuilletDeathRecipient(std::function<void()>());
    // There is no result to compare; the test passes if an empty callback is skipped rather than
    // called.
    empty->binderDied(android::wp<android::IBinder>());
}

} // namespace
