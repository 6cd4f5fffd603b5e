// What the four managers share, across processes: acquisition through the catalog accessor,
// the wait loop, reset on death, and client death recipients.
#include "QuilletTestSupport.h"

#include <com/talvane/quillet/managers/AndroidBTProxyManager.h>
#include <com/talvane/quillet/managers/AndroidNetProxyManager.h>
#include <com/talvane/quillet/managers/BasicUtilsManager.h>
#include <com/talvane/quillet/managers/SimProxyManager.h>

namespace quillet_test {
namespace {

using namespace com::talvane::quillet;
using managers::AndroidBTProxyManager;
using managers::AndroidNetProxyManager;
using managers::BasicUtilsManager;
using managers::SimProxyManager;
using utils::QuilletDeathRecipient;

// One row per manager, so that the same tests run against all four. The functions hide the
// differing method names, and the texts and priorities are what the tests look for in the captured
// log. A further manager needs a row in kManagers, not new tests.
struct ManagerCase {
    const char* name;
    const char* tag;
    const char* accessor; // the simulation's name for it
    std::function<int(int)> initialize;
    // An operation that succeeds only when the manager reaches the service.
    std::function<bool()> probe;
    std::function<bool(android::wp<QuilletDeathRecipient>)> registerDeath;
    std::function<bool(android::wp<QuilletDeathRecipient>)> deregisterDeath;
    int resetPriority;
    const char* resetText;
    const char* accessorFailedText;
    int noBinderPriority;
    const char* noBinderText; // null: the lookup waits, so the case is not run
    // What the manager's own death recipient runs, and the simulation's name of probe's call.
    std::function<void()> reset;
    // Prefix of the journal entry that probe() leaves, and the name under which the simulation
    // holds and releases that call.
    const char* probeMethod;
};

// The rows call getManager() inside lambdas, so building this table during static initialization
// does not itself touch a manager.
const ManagerCase kManagers[] = {
        {"BTProxy", "AndroidBTProxyManager", "bt",
         [](int t) { return AndroidBTProxyManager::getManager().initialize(t); },
         [] {
             int connId = 0;
             return AndroidBTProxyManager::getManager().connectGatt(
                     std::make_shared<android::bluetooth::BluetoothDevice>("C0:FF:EE:00:00:01"),
                     false, std::make_shared<NullGattClient>(), 2, connId);
         },
         [](android::wp<QuilletDeathRecipient> r) {
             return AndroidBTProxyManager::getManager().registerForProxyDeath(r);
         },
         [](android::wp<QuilletDeathRecipient> r) {
             return AndroidBTProxyManager::getManager().deregisterForProxyDeath(r);
         },
         ANDROID_LOG_WARN, "resetAndroidBTProxyService:connectionToProxySvcDied",
         "getAndroidBTProxyService:getIBinderFailureCode=-5,message=accessorUnavailable",
         ANDROID_LOG_WARN, "getAndroidBTProxyService:failedToObtainBinderForAccessorSystemService",
         [] { AndroidBTProxyManager::getManager().resetAndroidBTProxyService(); },
         "bt.connectGatt"},
        {"NetProxy", "AndroidNetProxyManager", "net",
         [](int t) { return AndroidNetProxyManager::getManager().initialize(t); },
         [] { return !AndroidNetProxyManager::getManager().getIPAddress().empty(); },
         [](android::wp<QuilletDeathRecipient> r) {
             return AndroidNetProxyManager::getManager().registerForProxyDeath(r);
         },
         [](android::wp<QuilletDeathRecipient> r) {
             return AndroidNetProxyManager::getManager().deregisterForProxyDeath(r);
         },
         ANDROID_LOG_WARN, "connectionToAndroidNetProxySvcDied",
         "getAndroidNetProxyService:getAndroidNetProxyBinderFailureCode=-5,message="
         "accessorUnavailable",
         ANDROID_LOG_ERROR, nullptr,
         [] { AndroidNetProxyManager::getManager().resetAndroidNetProxyService(); },
         "net.getIPAddress"},
        {"BasicUtils", "BasicUtilsManager", "basic",
         [](int t) { return BasicUtilsManager::getManager().initialize(t); },
         [] { return !BasicUtilsManager::getManager().getLocale().empty(); },
         [](android::wp<QuilletDeathRecipient> r) {
             return BasicUtilsManager::getManager().registerForProxyDeath(r);
         },
         [](android::wp<QuilletDeathRecipient> r) {
             return BasicUtilsManager::getManager().deregisterForProxyDeath(r);
         },
         ANDROID_LOG_WARN, "connectionToBasicUtilsSvcDied",
         "getBasicUtilsService:getBasicUtilsBinderFailureCode=-5,message=accessorUnavailable",
         ANDROID_LOG_ERROR,
         "getBasicUtilsService:failedToObtainBinderForBasicUtilsAccessorSystemService",
         [] { BasicUtilsManager::getManager().resetBasicUtilsService(); }, "basic.getLocale"},
        {"SimProxy", "SimProxyManager", "sim",
         [](int t) { return SimProxyManager::getManager().initialize(t); },
         [] {
             // The empty result function makes sendEvent() pass a null callback, so the probe
             // depends on nothing but the call's own answer.
             return SimProxyManager::getManager().sendEvent(
                     interfaces::SimProxyEvent("System", "SynchronizeState", "{}", "", true), {});
         },
         [](android::wp<QuilletDeathRecipient> r) {
             return SimProxyManager::getManager().registerForProxyDeath(r);
         },
         [](android::wp<QuilletDeathRecipient> r) {
             return SimProxyManager::getManager().deregisterForProxyDeath(r);
         },
         ANDROID_LOG_WARN, "connectionToSimProxySvcDied",
         "getSimProxyService:getSimProxyIBinderFailureCode=-5,message=accessorUnavailable",
         ANDROID_LOG_WARN,
         "getSimProxyService:failedToObtainBinderForSimProxyAccessorSystemService",
         [] { SimProxyManager::getManager().resetSimProxyService(); }, "sim.sendEvent"},
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter; without it
// a failure would show the struct as raw bytes.
void PrintTo(const ManagerCase& c, std::ostream* out) {
    *out << c.name;
}

class AcquisitionTest : public QuilletTest, public ::testing::WithParamInterface<ManagerCase> {};

// A serving accessor is found on the first attempt: the result is 0, no step is slept and the
// accessor is asked once.
TEST_P(AcquisitionTest, InitializeReturnsAtOnceWhenTheServiceIsUp) {
    startServices();
    EXPECT_EQ(GetParam().initialize(30), 0);
    EXPECT_TRUE(sleptSeconds.empty());
    EXPECT_EQ(logs.countContaining(GetParam().tag, "waitingForSvcReady"), 0u);
    EXPECT_EQ(journalCount(std::string("accessor.") + GetParam().accessor), 1u);
    // The proxy is cached: using it does not ask the accessor again.
    EXPECT_TRUE(GetParam().probe());
    EXPECT_EQ(journalCount(std::string("accessor.") + GetParam().accessor), 1u);
}

// A timeout of 10 costs 15 seconds of steps, because a last step still begins when the total has
// reached 10. Four attempts fail, one at the start and one after each 5-second step, which gives
// four error lines and the totals 5s, 10s and 15s. The accessor is present but answers with an
// error, so the lookup has nothing to wait for and NetProxy can run here too.
TEST_P(AcquisitionTest, InitializeWaitsThreeStepsForTimeoutTenThenGivesUp) {
    kiro::sim::QuilletServicesOptions options;
    options.accessorMode = kiro::sim::AccessorMode::Fail;
    startServices(options);
    EXPECT_EQ(GetParam().initialize(10), 1);
    EXPECT_EQ(sleptSeconds, (std::vector<unsigned>{5, 5, 5}));
    for (const char* total : {"5s", "10s", "15s"}) {
        EXPECT_TRUE(logs.contains(GetParam().tag,
                                  std::string("waitingForSvcReady,totalWaitTime=") + total,
                                  ANDROID_LOG_DEBUG))
                << logs.dump();
    }
    EXPECT_EQ(logs.count(GetParam().tag, GetParam().accessorFailedText, ANDROID_LOG_ERROR), 4u)
            << logs.dump();
    // Still usable: once the accessor serves, the next operation acquires.
    sim({"accessor", GetParam().accessor, "serve"});
    EXPECT_TRUE(GetParam().probe());
}

// The services start during the second step. The attempts at the start and after the first step
// fail, giving two no-binder lines; the attempt after the second step succeeds, so initialize()
// returns long before its 30 seconds are used.
TEST_P(AcquisitionTest, InitializeReturnsAfterTheStepInWhichTheServiceAppeared) {
    // NetProxy has no text here because its lookup blocks while the service is missing, which
    // would add real time to the test.
    if (GetParam().noBinderText == nullptr) {
        GTEST_SKIP() << "the waiting lookup would wait out its own time";
    }
    onStep = [this](size_t step) {
        if (step == 2) {
            startServices();
        }
    };
    EXPECT_EQ(GetParam().initialize(30), 0);
    EXPECT_EQ(sleptSeconds.size(), 2u);
    EXPECT_EQ(logs.countContaining(GetParam().tag, "waitingForSvcReady"), 2u);
    EXPECT_EQ(logs.count(GetParam().tag, GetParam().noBinderText, GetParam().noBinderPriority), 2u)
            << logs.dump();
    EXPECT_TRUE(GetParam().probe());
}

// One attempt is made even when the timeout rules out waiting: -5 gives the result 1, no steps and
// a single no-binder line.
TEST_P(AcquisitionTest, NegativeTimeoutBelowMinusFourDoesNotWait) {
    if (GetParam().noBinderText == nullptr) {
        GTEST_SKIP() << "the waiting lookup would wait out its own time";
    }
    EXPECT_EQ(GetParam().initialize(-5), 1);
    EXPECT_TRUE(sleptSeconds.empty());
    EXPECT_EQ(logs.count(GetParam().tag, GetParam().noBinderText, GetParam().noBinderPriority), 1u)
            << logs.dump();
}

// Follows a manager through the death of its service. The death must reach both the manager, which
// logs and drops its proxy, and the client's recipient, which is linked separately. The next probe
// then acquires from the restarted service without a call to initialize().
TEST_P(AcquisitionTest, KilledServiceIsResetOnceAndReacquiredOnTheNextCall) {
    startServices();
    ASSERT_TRUE(GetParam().probe());
    std::atomic<int> clientNotices{0};
    android::sp<QuilletDeathRecipient> client = new QuilletDeathRecipient([&] { clientNotices++; });
    ASSERT_TRUE(GetParam().registerDeath(client));

    killServices();
    // Death notices arrive asynchronously, so the test waits for both before it starts the
    // services again; otherwise the probe could still use the dead proxy.
    ASSERT_TRUE(logs.waitFor(GetParam().tag, GetParam().resetText, 5000)) << logs.dump();
    ASSERT_TRUE(waitUntil([&] { return clientNotices.load() == 1; }));
    EXPECT_EQ(logs.count(GetParam().tag, GetParam().resetText, GetParam().resetPriority), 1u);

    startServices();
    EXPECT_TRUE(GetParam().probe());
    // The count is 1 although the first service was also acquired through the accessor, so it
    // covers the restarted services alone.
    EXPECT_EQ(journalCount(std::string("accessor.") + GetParam().accessor), 1u);
    EXPECT_EQ(clientNotices.load(), 1);

    // The client's recipient was linked to the first service's binder, not to this one.
    EXPECT_FALSE(GetParam().deregisterDeath(client));
    EXPECT_EQ(logs.countContaining(GetParam().tag, "deregisterForProxyDeathFailure="), 1u)
            << logs.dump();
}

// A death notice is told at once, even while a slow call holds the manager lock: only dropping
// the cached proxy waits for the call.
TEST_P(AcquisitionTest, ResetWarningIsNotHeldBackByARunningCall) {
    startServices();
    ASSERT_TRUE(GetParam().probe());
    // The probe above has already journaled the same method name; without clearing, the wait below
    // would be satisfied by that old entry.
    control->clearJournal();
    sim({"hold", GetParam().probeMethod});
    std::thread call([] { GetParam().probe(); });
    // Once the call reached the service, its operation holds the manager lock until released.
    const bool held = waitUntil([&] { return journalHasPrefix(GetParam().probeMethod); });
    std::thread notice([] { GetParam().reset(); });
    // Expected, not asserted: returning here would destroy two joinable threads, which ends the
    // process, and would leave the call held.
    EXPECT_TRUE(held);
    // Must come before the release; after it, a warning that had waited for the call would pass as
    // well and the test would prove nothing.
    EXPECT_TRUE(logs.waitFor(GetParam().tag, GetParam().resetText, 5000))
            << "the warning waited for the call; " << logs.dump();
    sim({"release", GetParam().probeMethod});
    call.join();
    notice.join();
    EXPECT_EQ(logs.count(GetParam().tag, GetParam().resetText, GetParam().resetPriority), 1u);
}

// A second registration of the same recipient succeeds but needs no second deregistration: one
// drops the manager's strong references, and the object is destroyed.
TEST_P(AcquisitionTest, RecipientRegisteredTwiceIsKeptAliveUntilOneDeregistration) {
    startServices();
    android::sp<QuilletDeathRecipient> strong = new QuilletDeathRecipient([] {});
    android::wp<QuilletDeathRecipient> weak = strong;
    ASSERT_TRUE(GetParam().registerDeath(weak));
    ASSERT_TRUE(GetParam().registerDeath(weak));
    // Leaves the manager as the owner, so promote() tells whether it still holds the recipient.
    strong.clear();
    // The platform holds linked recipients weakly: the manager's references keep it alive.
    EXPECT_NE(weak.promote(), nullptr);

    ASSERT_TRUE(GetParam().deregisterDeath(weak));
    EXPECT_EQ(weak.promote(), nullptr);
}

// Covers the two unusable forms, a weak pointer whose object is already destroyed and one that
// never had an object. Registration and deregistration each log their own error line.
TEST_P(AcquisitionTest, UnusableRecipientsAreRefused) {
    startServices();
    android::sp<QuilletDeathRecipient> gone = new QuilletDeathRecipient([] {});
    android::wp<QuilletDeathRecipient> weakGone = gone;
    gone.clear();
    EXPECT_FALSE(GetParam().registerDeath(weakGone));
    EXPECT_TRUE(
            logs.contains(GetParam().tag, "registerForProxyDeathNullCallback", ANDROID_LOG_ERROR));
    EXPECT_FALSE(GetParam().deregisterDeath(android::wp<QuilletDeathRecipient>()));
    EXPECT_TRUE(logs.contains(GetParam().tag, "deregisterForProxyDeathNullCallback",
                              ANDROID_LOG_ERROR));
}

// Both calls need a proxy and report its absence with their own NoProxy line. The failed attempts
// leave the recipient usable, so the same one registers and deregisters once the accessor serves.
TEST_P(AcquisitionTest, DeathRegistrationWithoutAnyServiceFailsCleanly) {
    kiro::sim::QuilletServicesOptions options;
    options.accessorMode = kiro::sim::AccessorMode::Fail;
    startServices(options);
    android::sp<QuilletDeathRecipient> recipient = new QuilletDeathRecipient([] {});
    EXPECT_FALSE(GetParam().registerDeath(recipient));
    EXPECT_TRUE(logs.contains(GetParam().tag, "registerForProxyDeathNoProxy", ANDROID_LOG_ERROR));
    EXPECT_FALSE(GetParam().deregisterDeath(recipient));
    EXPECT_TRUE(logs.contains(GetParam().tag, "deregisterForProxyDeathNoProxy", ANDROID_LOG_ERROR));

    // Registration acquires like any operation once the accessor serves.
    sim({"accessor", GetParam().accessor, "serve"});
    EXPECT_TRUE(GetParam().registerDeath(recipient));
    EXPECT_TRUE(GetParam().deregisterDeath(recipient));
}

// The accessor answers but hands over no service binder, so reaching the accessor is not enough to
// count as connected. The timeout of -5 keeps initialize() from waiting.
TEST_P(AcquisitionTest, AccessorWithoutServiceYieldsNoProxy) {
    kiro::sim::QuilletServicesOptions options;
    options.accessorMode = kiro::sim::AccessorMode::NullService;
    startServices(options);
    EXPECT_EQ(GetParam().initialize(-5), 1);
    EXPECT_FALSE(GetParam().probe());
}

// Names the instances after their rows instead of their indexes. GoogleTest accepts just letters,
// digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Managers, AcquisitionTest, ::testing::ValuesIn(kManagers),
                         [](const ::testing::TestParamInfo<ManagerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quillet_test
