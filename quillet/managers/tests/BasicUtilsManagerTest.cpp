// The device utilities manager against the simulated service in another process.
#include "QuilletTestSupport.h"

#include <com/talvane/quillet/managers/BasicUtilsManager.h>

namespace quillet_test {
namespace {

using namespace com::talvane::quillet;
using interfaces::KeelAuthTokenResponse;
using managers::BasicUtilsManager;

// The manager's own messages are looked up under this tag. Its callback adapters log under tags of
// their own, so checks on those spell the tag out.
constexpr const char* kTag = "BasicUtilsManager";
// The simulation files the value under "int1:" plus this key, and the journal checks require the
// manager to send exactly this key, both when it reads the state and when it registers for it.
constexpr const char* kLumoKey = "com.talvane.speech.CONNECTIVITY_ACTION";

// A free function rather than a fixture member, so the lambdas in kTexts can reach the manager
// without capturing anything.
BasicUtilsManager& utils() {
    return BasicUtilsManager::getManager();
}

class BasicUtilsManagerTest : public QuilletTest {
protected:
    // The base fixture is set up first, then the services are started, so a test body can send
    // simulation commands and call the manager straight away.
    void SetUp() override {
        QuilletTest::SetUp();
        startServices();
    }
};

struct TextCase {
    const char* key;    // the simulation's name for the value
    const char* method; // the service method, as the simulation journals it
    // A plain function pointer, which only a lambda without captures converts to. A getter that
    // needs local state would not fit in this table.
    std::string (*get)();
};

const TextCase kTexts[] = {
        {"cdid", "getCustomerDirectedID", [] { return utils().getCustomerDirectedID(); }},
        {"locale", "getLocale", [] { return utils().getLocale(); }},
        {"pfm", "getPFM", [] { return utils().getPFM(); }},
        {"deviceType", "getDeviceType", [] { return utils().getDeviceType(); }},
        {"deviceName", "getDeviceName", [] { return utils().getDeviceName(); }},
        {"country", "getCountryOfResidence", [] { return utils().getCountryOfResidence(); }},
        {"serial", "getDeviceSerialNumber", [] { return utils().getDeviceSerialNumber(); }},
};

// The value contains its own key, for example "v-locale é" for getLocale, so a getter wired to
// another getter's service method returns the wrong text and fails. The last two bytes are one
// UTF-8 character, which shows that text beyond ASCII survives the trip between processes.
TEST_F(BasicUtilsManagerTest, TextGettersReturnWhatTheServiceHolds) {
    for (const TextCase& c : kTexts) {
        std::string value = std::string("v-") + c.key + " \xc3\xa9";
        sim({"basic", "set", c.key, value});
        EXPECT_EQ(c.get(), value) << c.key;
        // Checks the route as well as the result: the manager must have called this particular
        // service method.
        EXPECT_TRUE(journalHas(std::string("basic.") + c.method)) << c.key;
    }
}

// Each value is set in the simulation before it is read. The outputs start out different from what
// is expected, so a getter that returns true without writing its output is caught.
TEST_F(BasicUtilsManagerTest, StatesAndTokenComeBackThroughTheirOutputs) {
    sim({"basic", "set", "registered", "0"});
    sim({"basic", "set", "connected", "1"});
    sim({"basic", "set", "oobe", "1"});
    sim({"basic", "set", "maxSpeed", "54000"});
    sim({"basic", "set", "tokenCode", "3"});
    sim({"basic", "set", "tokenText", "Atna|short"});
    // Not the service's own default, and beyond 32 bits, so a narrowed expiry shows.
    sim({"basic", "set", "tokenExpiry", "8589938192"});

    EXPECT_FALSE(utils().getRegistrationState());
    EXPECT_TRUE(utils().getConnectivityState());
    // Starts at 0, so 54000 can only have come from the service.
    int speed = 0;
    EXPECT_TRUE(utils().getMaxDownloadSpeed(&speed));
    EXPECT_EQ(speed, 54000);
    bool inProgress = false;
    EXPECT_TRUE(utils().getOOBEState(&inProgress));
    EXPECT_TRUE(inProgress);

    KeelAuthTokenResponse response;
    ASSERT_TRUE(utils().getKeelAuthToken(true, &response));
    EXPECT_EQ(response.getCode(), 3);
    EXPECT_EQ(response.getTokenStr(), "Atna|short");
    EXPECT_EQ(response.getTokenExpiryInSecs(), 8589938192LL);
    EXPECT_TRUE(journalHas("basic.getKeelAuthToken flag=1"));
    // Has to stand before the second request, which writes this very entry. Together the checks
    // show that the bool argument reaches the service unchanged, true as flag=1 and false as
    // flag=0.
    EXPECT_FALSE(journalHas("basic.getKeelAuthToken flag=0"));
    ASSERT_TRUE(utils().getKeelAuthToken(false, &response));
    EXPECT_TRUE(journalHas("basic.getKeelAuthToken flag=0"));
}

// Being connected means any saved integer other than zero, not just 1 or a positive number: "2"
// and "-1" give true, "0" gives false. The return value only says whether the state could be read;
// the state itself comes through the output.
TEST_F(BasicUtilsManagerTest, LumoConnectivityIsTheSavedIntegerNotZero) {
    const std::pair<const char*, bool> cases[] = {{"2", true}, {"0", false}, {"-1", true}};
    for (const auto& c : cases) {
        sim({"basic", "set", std::string("int1:") + kLumoKey, c.first});
        // Preset to the opposite of the expected answer. For "2" it starts as false and must
        // become true, so an output left unwritten fails the comparison.
        bool connected = !c.second;
        ASSERT_TRUE(utils().isLumoConnected(&connected)) << c.first;
        EXPECT_EQ(connected, c.second) << c.first;
    }
    EXPECT_TRUE(journalHas(std::string("basic.getSavedStateInt1 key=") + kLumoKey));
}

// A null output is a caller error: the operation returns false and logs it, and no request is
// made.
TEST_F(BasicUtilsManagerTest, NullOutputsAreRefusedWithoutContactingTheService) {
    KeelAuthTokenResponse* noResponse = nullptr;
    EXPECT_FALSE(utils().getKeelAuthToken(false, noResponse));
    EXPECT_FALSE(utils().getMaxDownloadSpeed(nullptr));
    EXPECT_FALSE(utils().getOOBEState(nullptr));
    EXPECT_FALSE(utils().isLumoConnected(nullptr));
    // One error line for each of the calls above. A refusal that logged twice or not at all would
    // change the count.
    EXPECT_EQ(logs.count(kTag, "InvalidArgument", ANDROID_LOG_ERROR), 4u);
    // The journal also records service lookups, as "accessor.basic", so an empty journal means the
    // arguments are checked before the manager even looks for its service.
    EXPECT_TRUE(control->journal().empty());
}

// Registers one function per kind of change, then changes each value in the simulation. The
// callbacks start in another process, so the test waits on the inboxes before it compares their
// contents.
TEST_F(BasicUtilsManagerTest, ChangeCallbacksReachTheClientFunctions) {
    // The lambdas below hold references to these inboxes. Each kind of change has its own, so a
    // callback delivered to the wrong function shows up as a missing or an extra item.
    Inbox<bool> registered, connected, oobe, lumo;
    Inbox<std::string> locales, names;
    ASSERT_TRUE(utils().registerForRegStateChange([&](bool v) { registered.push(v); }));
    ASSERT_TRUE(utils().registerForConnStateChange([&](bool v) { connected.push(v); }));
    ASSERT_TRUE(utils().registerForOOBEEvents([&](bool v) { oobe.push(v); }));
    ASSERT_TRUE(utils().registerForLocaleChange([&](std::string v) { locales.push(v); }));
    ASSERT_TRUE(utils().registerForDeviceNameChange([&](std::string v) { names.push(v); }));
    ASSERT_TRUE(utils().registerForLumoConnectivity([&](bool v) { lumo.push(v); }));
    // This registration goes through the service's general integer callback, so the key has to be
    // sent along with it.
    EXPECT_TRUE(journalHas(std::string("basic.registerCallbackInt1 key=") + kLumoKey));

    // The literal is split because a hex escape takes in as many hex digits as follow it. Written
    // in one piece, the "c" of "che" would be read as part of \xbc.
    const std::string kitchen =
            "K\xc3\xbc"
            "che \xe2\x98\x95";
    // The simulation answers a set with the number of callbacks it notified. Only one of the
    // registrations above is for this value, hence 1.
    EXPECT_EQ(sim({"basic", "set", "registered", "0"}), "callbacks=1");
    sim({"basic", "set", "connected", "0"});
    sim({"basic", "set", "oobe", "1"});
    sim({"basic", "set", "locale", "de-DE"});
    sim({"basic", "set", "deviceName", kitchen});
    // Two changes in a row, 2 and then 0, must arrive as true and then false: the callback turns
    // the integer into a bool by the same not-zero rule as isLumoConnected.
    sim({"basic", "set", std::string("int1:") + kLumoKey, "2"});
    sim({"basic", "set", std::string("int1:") + kLumoKey, "0"});

    // ASSERT rather than EXPECT: comparing the contents makes sense only once the items have
    // arrived.
    ASSERT_TRUE(registered.waitFor(1) && connected.waitFor(1) && oobe.waitFor(1));
    ASSERT_TRUE(locales.waitFor(1) && names.waitFor(1) && lumo.waitFor(2));
    EXPECT_EQ(registered.items(), std::vector<bool>{false});
    EXPECT_EQ(connected.items(), std::vector<bool>{false});
    EXPECT_EQ(oobe.items(), std::vector<bool>{true});
    EXPECT_EQ(locales.items(), std::vector<std::string>{"de-DE"});
    EXPECT_EQ(names.items(), std::vector<std::string>{kitchen});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The one-element vectors above have no comma and do without them.
    EXPECT_EQ(lumo.items(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(logs.contains("BasicUtilsLocaleChangeCbImpl", "receivedDeviceLocaleChange",
                              ANDROID_LOG_DEBUG));
    EXPECT_TRUE(logs.contains("BasicUtilsDeviceNameChangeCbImpl", "receivedDeviceNameChange",
                              ANDROID_LOG_DEBUG));
}

// A later registration neither replaces nor merges with an earlier one, and an empty function is
// accepted: it is registered with the service and only a warning is logged when its callback
// arrives.
TEST_F(BasicUtilsManagerTest, EachRegistrationIsItsOwnAdapter) {
    Inbox<std::string> first, second;
    ASSERT_TRUE(utils().registerForLocaleChange([&](std::string v) { first.push(v); }));
    ASSERT_TRUE(utils().registerForLocaleChange([&](std::string v) { second.push(v); }));
    ASSERT_TRUE(utils().registerForLocaleChange({}));
    // Two working functions and the empty one make three callbacks, so the service was told of
    // each registration separately.
    EXPECT_EQ(sim({"basic", "set", "locale", "fr-FR"}), "callbacks=3");
    ASSERT_TRUE(first.waitFor(1) && second.waitFor(1));
    // The empty function pushes nothing, so there is no inbox to wait on. Draining comes before
    // the log check instead.
    sim({"drain"});
    EXPECT_TRUE(logs.contains("BasicUtilsLocaleChangeCbImpl", "invalidCallback", ANDROID_LOG_WARN));

    ASSERT_TRUE(utils().registerForLumoConnectivity({}));
    sim({"basic", "set", std::string("int1:") + kLumoKey, "1"});
    sim({"drain"});
    EXPECT_TRUE(logs.contains("BasicUtilsInt1CbImpl", "invalidCallback", ANDROID_LOG_WARN));
}

// Every operation's call-failed message, and that a failure keeps the proxy.
struct FailureCase {
    // The service's method name, to which "basic." is added when the failure is injected. It can
    // differ from the manager's: getOOBEState calls isOOBEInProgress, and isLumoConnected calls
    // getSavedStateInt1.
    const char* method;
    // Only the start of the logged line; the loop adds the error code and text. It has to be
    // listed per case because it doesn't follow from the method name, as getDSNFailureCode shows.
    const char* message;
    // A std::function, unlike the pointer in TextCase, because some of the calls capture the
    // output variables of the test.
    std::function<void()> call;
};

TEST_F(BasicUtilsManagerTest, FailedCallsLogTheirMessageAndKeepTheProxy) {
    // These starting values are markers. They are compared after the loop to show that a failed
    // call doesn't write to its output.
    int speed = 7;
    bool flag = true;
    KeelAuthTokenResponse response(KeelAuthTokenResponse::ErrorCode(9), "kept", 1);
    const FailureCase cases[] = {
            {"getCustomerDirectedID", "getCustomerDirectedIDFailureCode",
             [] { EXPECT_EQ(utils().getCustomerDirectedID(), ""); }},
            {"getKeelAuthToken", "getKeelAuthTokenFailureCode",
             [&] { EXPECT_FALSE(utils().getKeelAuthToken(false, &response)); }},
            {"getRegistrationState", "getRegistrationStateFailureCode",
             [] { EXPECT_FALSE(utils().getRegistrationState()); }},
            {"registerForRegStateChange", "registerForRegStateChangeFailureCode",
             [] { EXPECT_FALSE(utils().registerForRegStateChange([](bool) {})); }},
            {"getConnectivityState", "getConnectivityStateFailureCode",
             [] { EXPECT_FALSE(utils().getConnectivityState()); }},
            {"registerForConnStateChange", "registerForConnStateChangeFailureCode",
             [] { EXPECT_FALSE(utils().registerForConnStateChange([](bool) {})); }},
            {"getLocale", "getLocaleFailureCode", [] { EXPECT_EQ(utils().getLocale(), ""); }},
            {"registerForLocaleChange", "registerForLocaleChangeFailureCode",
             [] { EXPECT_FALSE(utils().registerForLocaleChange([](std::string) {})); }},
            {"getPFM", "getPFMFailureCode", [] { EXPECT_EQ(utils().getPFM(), ""); }},
            {"getDeviceType", "getDeviceTypeFailureCode",
             [] { EXPECT_EQ(utils().getDeviceType(), ""); }},
            {"getDeviceName", "getDeviceNameFailureCode",
             [] { EXPECT_EQ(utils().getDeviceName(), ""); }},
            {"getCountryOfResidence", "getCountryOfResidenceFailureCode",
             [] { EXPECT_EQ(utils().getCountryOfResidence(), ""); }},
            {"registerForDeviceNameChange", "registerForDeviceNameChangeFailureCode",
             [] { EXPECT_FALSE(utils().registerForDeviceNameChange([](std::string) {})); }},
            {"getDeviceSerialNumber", "getDSNFailureCode",
             [] { EXPECT_EQ(utils().getDeviceSerialNumber(), ""); }},
            {"getMaxDownloadSpeed", "getMaxDownloadSpeedCode",
             [&] { EXPECT_FALSE(utils().getMaxDownloadSpeed(&speed)); }},
            {"isOOBEInProgress", "isOOBEInProgressFailureCode",
             [&] { EXPECT_FALSE(utils().getOOBEState(&flag)); }},
            {"registerForOOBEEvents", "registerForOOBEEventsFailureCode",
             [] { EXPECT_FALSE(utils().registerForOOBEEvents([](bool) {})); }},
            {"registerCallbackInt1", "registerForLumoConnectivityFailureCode",
             [] { EXPECT_FALSE(utils().registerForLumoConnectivity([](bool) {})); }},
            {"getSavedStateInt1", "isLumoConnectedFailureCode",
             [&] { EXPECT_FALSE(utils().isLumoConnected(&flag)); }},
    };
    for (const FailureCase& c : cases) {
        sim({"fail", std::string("basic.") + c.method, "-5"});
        // Drops the lines of the earlier cases, so a match below belongs to this call.
        logs.clear();
        c.call();
        EXPECT_TRUE(logs.contains(kTag, std::string(c.message) + "=-5,message=injectedFailure",
                                  ANDROID_LOG_ERROR))
                << c.method << logs.dump();
    }
    // Outputs were left alone, and the one proxy served every call.
    EXPECT_EQ(speed, 7);
    EXPECT_TRUE(flag);
    EXPECT_EQ(response.getTokenStr(), "kept");
    // One lookup for the whole table: a failed call here does not make the manager drop its proxy.
    // The network and directive managers behave differently, dropping theirs after some failures.
    EXPECT_EQ(journalCount("accessor.basic"), 1u);
    EXPECT_EQ(logs.countContaining(kTag, "connectionToBasicUtilsSvcDied"), 0u);
}

// With the service lookup failing, getters give an empty text or false and registrations give
// false. The log counts are running totals: 1 after getLocale, then 3 after two more operations.
TEST_F(BasicUtilsManagerTest, WithoutTheServiceResultsAreEmptyAndMostOperationsSaySo) {
    sim({"accessor", "basic", "fail"});
    EXPECT_EQ(utils().getLocale(), "");
    EXPECT_EQ(logs.count(kTag, "getBasicUtilsServiceFailure", ANDROID_LOG_ERROR), 1u);
    EXPECT_FALSE(utils().getRegistrationState());
    EXPECT_FALSE(utils().registerForOOBEEvents([](bool) {}));
    EXPECT_EQ(logs.count(kTag, "getBasicUtilsServiceFailure", ANDROID_LOG_ERROR), 3u);

    // These two operations fail without the message, so the total below is still 3 after both.
    EXPECT_EQ(utils().getCustomerDirectedID(), "");
    KeelAuthTokenResponse response;
    EXPECT_FALSE(utils().getKeelAuthToken(true, &response));
    EXPECT_EQ(logs.count(kTag, "getBasicUtilsServiceFailure", ANDROID_LOG_ERROR), 3u);
}

// The first call gives the manager a proxy to the old process. After the restart that proxy is
// dead, and the next call has to get a new one by itself, without the caller doing anything.
TEST_F(BasicUtilsManagerTest, AServiceThatRestartsIsUsedAgainAtTheNextCall) {
    ASSERT_EQ(utils().getLocale(), "en-US");
    killServices();
    startServices();
    // Set after the restart and different from the first answer, so "pt-BR" can only come from the
    // new process.
    sim({"basic", "set", "locale", "pt-BR"});
    EXPECT_EQ(utils().getLocale(), "pt-BR");
}

} // namespace
} // namespace quillet_test
