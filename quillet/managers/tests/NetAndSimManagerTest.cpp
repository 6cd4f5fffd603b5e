// The network and directive proxy managers against the simulated services in another process.
#include "QuilletTestSupport.h"

#include <tuple>

#include <com/talvane/quillet/managers/AndroidNetProxyManager.h>
#include <com/talvane/quillet/managers/SimProxyManager.h>

namespace quillet_test {
namespace {

using namespace com::talvane::quillet;
using interfaces::SimProxyDirective;
using interfaces::SimProxyEvent;
using interfaces::SimProxyEventResult;
using interfaces::SimProxyPublishResult;
using managers::AndroidNetProxyManager;
using managers::SimProxyManager;

// Each manager logs under its own tag, and the callback adapters use further ones, so a check also
// shows which part wrote the line.
constexpr const char* kNetTag = "AndroidNetProxyManager";
constexpr const char* kSimTag = "SimProxyManager";

AndroidNetProxyManager& net() {
    return AndroidNetProxyManager::getManager();
}

SimProxyManager& directives() {
    return SimProxyManager::getManager();
}

// One fixture serves both managers, since startServices brings up the services that both sets of
// tests talk to.
class ProxyManagerTest : public QuilletTest {
protected:
    void SetUp() override {
        QuilletTest::SetUp();
        startServices();
    }
};

// Only the exact texts map to 0 to 3. Lower case, a trailing space, an unknown word and an empty
// text all give 4, which is also the fallback when the call fails.
TEST_F(ProxyManagerTest, NetworkStateTextsMapExactly) {
    const std::pair<const char*, int> cases[] = {
            {"CONNECTING", 0}, {"CONNECTED", 1},  {"DISCONNECTING", 2}, {"DISCONNECTED", 3},
            {"connected", 4},  {"CONNECTED ", 4}, {"SUSPENDED", 4},     {"", 4},
    };
    for (const auto& c : cases) {
        sim({"net", "set", "state", c.first});
        EXPECT_EQ(net().getNetworkState(), c.second) << '"' << c.first << '"';
        // The log carries the text as the service sent it, so an unknown state can still be read
        // there after it has been mapped to 4.
        EXPECT_TRUE(logs.contains(kNetTag, std::string("getNetworkState, netState=") + c.first,
                                  ANDROID_LOG_DEBUG));
    }
}

TEST_F(ProxyManagerTest, AddressComesBackAndFailedGettersGiveTheirFallbacks) {
    sim({"net", "set", "ip", "10.20.30.40"});
    EXPECT_EQ(net().getIPAddress(), "10.20.30.40");
    EXPECT_TRUE(logs.contains(kNetTag, "getIPAddress, ip=10.20.30.40", ANDROID_LOG_DEBUG));

    sim({"fail", "net.getIPAddress", "-5"});
    sim({"fail", "net.getNetworkState", "-5"});
    // Removes the line with the address logged above, so the checks below see only what the failed
    // getters write.
    logs.clear();
    EXPECT_EQ(net().getIPAddress(), "");
    EXPECT_EQ(net().getNetworkState(), 4);
    // A failed getter still logs its line, with nothing after the equals sign. Without a service
    // handle the line is not logged at all, as NetOperationsWithoutTheService checks.
    EXPECT_TRUE(logs.contains(kNetTag, "getIPAddress, ip=", ANDROID_LOG_DEBUG));
    EXPECT_TRUE(logs.contains(kNetTag, "getNetworkState, netState=", ANDROID_LOG_DEBUG));
    // The getters leave the proxy in place.
    EXPECT_EQ(logs.countContaining(kNetTag, "connectionToAndroidNetProxySvcDied"), 0u);
    EXPECT_EQ(journalCount("accessor.net"), 1u);
}

// Both registered functions must receive each notification, with the number, address and state
// unchanged and in the order they were sent.
TEST_F(ProxyManagerTest, IPChangesReachTheRegisteredFunction) {
    using Change = std::tuple<int, std::string, std::string>;
    Inbox<Change> changes, laterChanges;
    ASSERT_EQ(net().registerCallback("ignored",
                                     [&](int v, std::string ip, std::string state) {
                                         changes.push(Change{v, ip, state});
                                     }),
              0);
    // A second registration adds a listener: the service's deregistration names no callback
    // and would drop the first one as well.
    ASSERT_EQ(net().registerCallback("also ignored",
                                     [&](int v, std::string ip, std::string state) {
                                         laterChanges.push(Change{v, ip, state});
                                     }),
              0);
    EXPECT_EQ(journalCount("net.deregisterCallback"), 0u);
    sim({"net", "set", "ip", "fe80::1"});
    sim({"net", "set", "state", "CONNECTING"});
    // The notification carries the address and state set just before it, together with the number
    // 7. The reply counts both registrations.
    EXPECT_EQ(sim({"net", "notify", "7"}), "callbacks=2");
    // Empty texts are passed on as they are; they neither suppress the callback nor repeat the
    // previous values.
    sim({"net", "set", "ip", ""});
    sim({"net", "set", "state", ""});
    sim({"net", "notify", "0"});
    ASSERT_TRUE(changes.waitFor(2) && laterChanges.waitFor(2));
    EXPECT_EQ(changes.items()[0], (Change{7, "fe80::1", "CONNECTING"}));
    EXPECT_EQ(changes.items()[1], (Change{0, "", ""}));
    EXPECT_EQ(laterChanges.items(), changes.items());
    EXPECT_TRUE(logs.contains("NativeIPMonitorCallback",
                              "msg=receivedCallbackFromQuilletIPMonitorService, ipAddress=fe80::1, "
                              "netState=CONNECTING",
                              ANDROID_LOG_DEBUG));
}

// Tells two failures apart. An error reported by the service in a completed call gives -1 and
// keeps the proxy; a call that itself fails gives -1 and drops it, so the next operation looks the
// service up again.
TEST_F(ProxyManagerTest, RegisterCallbackFailures) {
    sim({"net", "set", "registerError", "5"});
    EXPECT_EQ(net().registerCallback("x", [](int, std::string, std::string) {}), -1);
    EXPECT_TRUE(logs.contains(kNetTag, "registerCallbackFailed, error=5", ANDROID_LOG_ERROR));
    EXPECT_EQ(logs.countContaining(kNetTag, "connectionToAndroidNetProxySvcDied"), 0u);

    // Clears the service's own error, so the next -1 comes from the injected call failure alone.
    sim({"net", "set", "registerError", "0"});
    sim({"fail", "net.registerCallback", "-5"});
    EXPECT_EQ(net().registerCallback("x", [](int, std::string, std::string) {}), -1);
    EXPECT_TRUE(logs.contains(kNetTag, "registerCallbackFailure=-5,message=injectedFailure\n",
                              ANDROID_LOG_ERROR));
    EXPECT_TRUE(logs.contains(kNetTag, "connectionToAndroidNetProxySvcDied", ANDROID_LOG_WARN));
    // The injected failure applied to one call only, so this one goes through on a new proxy. An
    // empty function is accepted here and only causes a warning when a notification arrives.
    EXPECT_EQ(net().registerCallback("x", {}), 0);
    // One lookup for the first two calls and one after the proxy was dropped.
    EXPECT_EQ(journalCount("accessor.net"), 2u);
    sim({"net", "notify", "1"});
    sim({"drain"});
    EXPECT_TRUE(logs.contains("NativeIPMonitorCallback", "invalidCallback", ANDROID_LOG_WARN));
}

// When the lookup fails the getters give the same fallbacks as after a failed call, "" and 4.
TEST_F(ProxyManagerTest, NetOperationsWithoutTheService) {
    sim({"accessor", "net", "fail"});
    EXPECT_EQ(net().registerCallback("x", [](int, std::string, std::string) {}), -1);
    EXPECT_TRUE(logs.contains(kNetTag, "unableToGetHandleToNetProxyService", ANDROID_LOG_ERROR));
    EXPECT_EQ(net().getIPAddress(), "");
    EXPECT_EQ(net().getNetworkState(), 4);
    EXPECT_EQ(logs.countContaining(kNetTag, "getIPAddress"), 0u);
}

// Gives each field a distinct value, so two swapped fields would show in the journal line. The
// final true appears there as context=1.
SimProxyEvent recognizeEvent() {
    return SimProxyEvent("SpeechRecognizer", "Recognize", "1.0", "mic-0", "corr-42", "endpoint-1",
                         "{\"profile\":\"NEAR_FIELD\"}", "/v1/events", true);
}

TEST_F(ProxyManagerTest, EventsAndPublicationsReportTheirResults) {
    // A result code and a retry flag. Both differ from those set for publications, so a result
    // sent to the wrong function is noticed.
    sim({"sim", "set", "eventResult", "7", "1"});
    sim({"sim", "set", "publishResult", "2", "0"});
    Inbox<std::pair<int, bool>> events, publications;
    ASSERT_TRUE(directives().sendEvent(recognizeEvent(), [&](const SimProxyEventResult& r) {
        events.push({r.getCode(), r.isRetryable()});
    }));
    // This shorter constructor leaves version, instance, token and endpoint empty, as the journal
    // line below shows.
    ASSERT_TRUE(directives().publishDeviceCapabilities(
            SimProxyEvent("Capabilities", "Publish", "{\"interfaces\":[]}", "/v1/caps", false),
            [&](const SimProxyPublishResult& r) {
                publications.push({r.getCode(), r.isRetryable()});
            }));
    // The returned bool only says the request was accepted. The result itself comes later through
    // the function, hence the wait.
    ASSERT_TRUE(events.waitFor(1) && publications.waitFor(1));
    EXPECT_EQ(events.items()[0], std::make_pair(7, true));
    EXPECT_EQ(publications.items()[0], std::make_pair(2, false));
    EXPECT_TRUE(
            journalHas("sim.sendEvent ns=SpeechRecognizer name=Recognize version=1.0 "
                       "instance=mic-0 token=corr-42 endpoint=endpoint-1 "
                       "payload={\"profile\":\"NEAR_FIELD\"} uri=/v1/events context=1 "
                       "callback=set"));
    EXPECT_TRUE(
            journalHas("sim.publishDeviceCapabilities ns=Capabilities name=Publish version= "
                       "instance= token= endpoint= payload={\"interfaces\":[]} uri=/v1/caps "
                       "context=0 callback=set"));
    EXPECT_TRUE(logs.contains("SimProxyEventStatusCallbackImpl",
                              "receivedEventWithCode=7, isRetryable=1\n", ANDROID_LOG_DEBUG));
}

// Without a function the manager passes a null callback to the service instead of an adapter with
// nothing to call. The return value is then the service's ok flag: true at first, false once "ok"
// is set to 0, although the call itself succeeded.
TEST_F(ProxyManagerTest, EmptyResultFunctionSendsNoCallbackAndReturnsTheOkFlag) {
    EXPECT_TRUE(directives().sendEvent(recognizeEvent(), {}));
    sim({"sim", "set", "ok", "0"});
    EXPECT_FALSE(directives().publishDeviceCapabilities(recognizeEvent(), {}));
    EXPECT_EQ(journalCount("sim.sendEvent ns=SpeechRecognizer name=Recognize version=1.0 "
                           "instance=mic-0 token=corr-42 endpoint=endpoint-1 "
                           "payload={\"profile\":\"NEAR_FIELD\"} uri=/v1/events context=1 "
                           "callback=null"),
              1u);
    EXPECT_TRUE(journalHasPrefix("sim.publishDeviceCapabilities ns=SpeechRecognizer"));
    // A not-ok answer is not a failed call: the proxy stays.
    EXPECT_EQ(logs.countContaining(kSimTag, "connectionToSimProxySvcDied"), 0u);
}

// A registration is matched by namespace and name, and an empty name accepts any name in its
// namespace.
TEST_F(ProxyManagerTest, DirectivesReachTheRegistrationsThatAskedForThem) {
    Inbox<SimProxyDirective> speak, anyAlerts;
    ASSERT_TRUE(directives().registerForDirectives(
            "SpeechSynthesizer", "Speak", [&](const SimProxyDirective& d) { speak.push(d); }));
    ASSERT_TRUE(directives().registerForDirectives(
            "Alerts", "", [&](const SimProxyDirective& d) { anyAlerts.push(d); }));
    EXPECT_TRUE(journalHas("sim.registerForDirectives ns=SpeechSynthesizer name=Speak"));

    EXPECT_EQ(sim({"sim", "directive", "SpeechSynthesizer", "Speak", "inst-1", "k=v",
                   "{\"text\":\"Hallo \xc3\xa4\"}", "2.1", "corr-42"}),
              "delivered=1");
    // Delivered through the "Alerts" registration, whose empty name also covers SetAlert.
    EXPECT_EQ(sim({"sim", "directive", "Alerts", "SetAlert", "", "", "{}", "1.0", ""}),
              "delivered=1");
    // The namespace is registered but only for "Speak", so "Stop" reaches nobody.
    EXPECT_EQ(sim({"sim", "directive", "SpeechSynthesizer", "Stop", "", "", "{}", "1.0", ""}),
              "delivered=0");
    ASSERT_TRUE(speak.waitFor(1) && anyAlerts.waitFor(1));
    SimProxyDirective d = speak.items()[0];
    EXPECT_EQ(d.getNamespace(), "SpeechSynthesizer");
    EXPECT_EQ(d.getName(), "Speak");
    EXPECT_EQ(d.getInstance(), "inst-1");
    EXPECT_EQ(d.getKeys(), "k=v");
    EXPECT_EQ(d.getPayload(), "{\"text\":\"Hallo \xc3\xa4\"}");
    EXPECT_EQ(d.getPayloadVersion(), "2.1");
    EXPECT_EQ(d.getEventCorrelationToken(), "corr-42");
    EXPECT_EQ(anyAlerts.items()[0].getName(), "SetAlert");
    EXPECT_TRUE(
            logs.contains("SimProxyDirectiveCallbackImpl", "receivedDirective", ANDROID_LOG_DEBUG));
}

// Unlike the registrations for network or locale changes, this one refuses an empty function at
// once. The empty journal shows that not even a service lookup took place.
TEST_F(ProxyManagerTest, EmptyDirectiveFunctionIsRefusedBeforeTheService) {
    EXPECT_FALSE(directives().registerForDirectives("Alerts", "SetAlert", {}));
    EXPECT_TRUE(logs.contains(kSimTag, "nullDirectiveCallback", ANDROID_LOG_ERROR));
    EXPECT_TRUE(control->journal().empty());
}

// For this manager a failed call of any of these operations drops the proxy, so the call after it
// has to look the service up again.
TEST_F(ProxyManagerTest, FailedDirectiveCallsLogResetAndReacquire) {
    struct Case {
        const char* method;
        const char* message;
        std::function<bool()> call;
    };
    const Case cases[] = {
            {"sim.sendEvent", "sendEventFailureCode=-5,message=injectedFailure\n",
             [] { return directives().sendEvent(recognizeEvent(), {}); }},
            {"sim.publishDeviceCapabilities",
             "publishCapabilityFailureCode=-5,message=injectedFailure\n",
             [] { return directives().publishDeviceCapabilities(recognizeEvent(), {}); }},
            {"sim.registerForDirectives",
             "registerForDirectivesFailureCode=-5,message=injectedFailure\n",
             [] {
                 return directives().registerForDirectives("A", "B",
                                                           [](const SimProxyDirective&) {});
             }},
    };
    // Counts the expected lookups. Each case finds no proxy, gets one and loses it through the
    // failure, so the total is 1, 2 and 3 after the three cases.
    size_t acquisitions = 0;
    for (const Case& c : cases) {
        sim({"fail", c.method, "-5"});
        logs.clear();
        // The call runs while the message is still unread, so the log must be cleared before it
        // and not after.
        EXPECT_FALSE(c.call()) << c.method;
        ++acquisitions;
        EXPECT_TRUE(logs.contains(kSimTag, c.message, ANDROID_LOG_ERROR))
                << c.method << logs.dump();
        EXPECT_TRUE(logs.contains(kSimTag, "connectionToSimProxySvcDied", ANDROID_LOG_WARN));
        EXPECT_EQ(journalCount("accessor.sim"), acquisitions);
    }
    // The injected failure is used up by now, so the same operation succeeds and shows that the
    // manager recovers after a drop.
    EXPECT_TRUE(cases[0].call());
}

// All three operations return false and log the missing handle once each, which makes three lines.
TEST_F(ProxyManagerTest, DirectiveOperationsWithoutTheService) {
    sim({"accessor", "sim", "fail"});
    EXPECT_FALSE(directives().sendEvent(recognizeEvent(), {}));
    EXPECT_FALSE(directives().publishDeviceCapabilities(recognizeEvent(), {}));
    EXPECT_FALSE(directives().registerForDirectives("A", "B", [](const SimProxyDirective&) {}));
    EXPECT_EQ(logs.count(kSimTag, "unableToGetHandleToSimProxyService", ANDROID_LOG_ERROR), 3u);
}

} // namespace
} // namespace quillet_test
