// The device-utilities, network and directive proxy interfaces through their proxies and stubs.
#include <com/talvane/quillet/interfaces/BpAndroidNetProxy.h>
#include <com/talvane/quillet/interfaces/BpBasicUtils.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsConnStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsDeviceNameChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsInt1Cb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsLocaleChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsOOBEEventCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsRegStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BpIPMonitorCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxy.h>
#include <com/talvane/quillet/interfaces/BpSimProxyDirectiveCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxyPublishStatusCallback.h>

#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestSupport.h"

using android::Parcel;
using android::sp;
using android::String16;
using namespace quillet_test;

namespace {

// A proxy in front of a local stub, so both marshalling halves run on every call.
template <typename Bp, typename I>
sp<I> through(const sp<I>& local) {
    // Null stays null instead of becoming a proxy around a null binder, so callers can compare the
    // result with nullptr, as the sendEvent test does after passing no callback.
    if (local == nullptr) return nullptr;
    return new Bp(android::IInterface::asBinder(local));
}

// The proxy is initialised from service, and members are initialised in declaration order, so
// service has to stay declared first. gtest builds a new fixture for each test, so call logs and
// injected statuses do not carry over between tests.
class QuilletBasicUtilsTest : public ::testing::Test {
protected:
    sp<FakeBasicUtils> service = new FakeBasicUtils;
    sp<qi::IBasicUtils> proxy = through<qi::BpBasicUtils, qi::IBasicUtils>(service);
};

// Runs the text getters from one table. The device name holds a non-ASCII letter, so the
// comparison also covers the conversion from UTF-16 on the wire to UTF-8.
TEST_F(QuilletBasicUtilsTest, TextQueriesComeBackAsTheServiceWroteThem) {
    using Getter = Status (qi::IBasicUtils::*)(String16*);
    // The name serves twice: as the label of a failing row and as the entry expected in the
    // service's call log.
    struct Case {
        const char* name;
        Getter getter;
        const char* expected;
    };
    const Case cases[] = {
            {"getCustomerDirectedID", &qi::IBasicUtils::getCustomerDirectedID, "amzn1.account.CID"},
            {"getLocale", &qi::IBasicUtils::getLocale, "de-DE"},
            {"getPFM", &qi::IBasicUtils::getPFM, "A1PA6795UKMFR9"},
            {"getDeviceType", &qi::IBasicUtils::getDeviceType, "A3S5BH2HU6VAYF"},
            {"getDeviceName", &qi::IBasicUtils::getDeviceName, "Küche"},
            {"getCountryOfResidence", &qi::IBasicUtils::getCountryOfResidence, "DE"},
            {"getDeviceSerialNumber", &qi::IBasicUtils::getDeviceSerialNumber, "G090LF1173620B5M"},
    };
    for (const Case& c : cases) {
        // The preset differs from the expected texts, so a getter that reports success without
        // writing its output fails the comparison below.
        String16 text("old");
        // The pointers name members of the interface, and the virtual call lands in the proxy's
        // override. The explicit dereference is needed because sp offers no ->* operator.
        ASSERT_TRUE(((*proxy).*(c.getter))(&text).isOk()) << c.name;
        EXPECT_EQ(utf8(text), c.expected) << c.name;
        // The logged name ties the proxy's transaction code to the stub's dispatch: if two getters
        // had their codes swapped, the wrong name would appear here even where both return text.
        EXPECT_EQ(service->calls.last(), c.name);
    }
}

// Covers the queries whose replies are not plain text: booleans, integers and the token record.
TEST_F(QuilletBasicUtilsTest, StateQueriesAndTheToken) {
    // The outputs start at values other than the expected ones, false against true and 0 against
    // 2048 or 2, so an output left unwritten is noticed.
    bool registered = false, connected = false, oobe = false;
    int32_t speed = 0, saved = 0;
    ASSERT_TRUE(proxy->getRegistrationState(&registered).isOk());
    ASSERT_TRUE(proxy->getConnectivityState(&connected).isOk());
    ASSERT_TRUE(proxy->isOOBEInProgress(&oobe).isOk());
    ASSERT_TRUE(proxy->getMaxDownloadSpeed(&speed).isOk());
    ASSERT_TRUE(proxy->getSavedStateInt1(String16(""), &saved).isOk());
    EXPECT_TRUE(registered && connected && oobe);
    EXPECT_EQ(speed, 2048);
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(service->calls.last(), "getSavedStateInt1 ''");

    qi::KeelAuthTokenResponse response;
    ASSERT_TRUE(proxy->getKeelAuthToken(true, &response).isOk());
    // The logged 1 is the true passed in, which shows that the argument crossed the parcel as well
    // as the reply.
    EXPECT_EQ(service->calls.last(), "getKeelAuthToken 1");
    EXPECT_EQ(response.getCode(), qi::KeelAuthTokenResponse::ErrorCode(3));
    EXPECT_EQ(response.getTokenStr(), "Atza|t");
    EXPECT_EQ(response.getTokenExpiryInSecs(), 3600);
}

TEST_F(QuilletBasicUtilsTest, RemoteExceptionsLeaveTheOutputsAlone) {
    // The fake returns this status from its methods. The stub puts it in the reply as an
    // exception, and the proxy has to return before it touches the output argument.
    service->status = Status::fromServiceSpecificError(17, "no account");
    String16 locale("kept");
    // Code, text and expiry are preset so that a record overwritten by a failed call can be told
    // from an untouched one.
    qi::KeelAuthTokenResponse response(qi::KeelAuthTokenResponse::ErrorCode(1), "kept", 1);
    int32_t speed = -1;
    // The service's own number, 17, must survive the trip and not merely the fact that the call
    // failed.
    EXPECT_EQ(proxy->getLocale(&locale).serviceSpecificErrorCode(), 17);
    EXPECT_EQ(proxy->getKeelAuthToken(false, &response).exceptionCode(),
              Status::EX_SERVICE_SPECIFIC);
    EXPECT_FALSE(proxy->getMaxDownloadSpeed(&speed).isOk());
    EXPECT_EQ(utf8(locale), "kept");
    EXPECT_EQ(response.getTokenStr(), "kept");
    EXPECT_EQ(speed, -1);
}

TEST_F(QuilletBasicUtilsTest, ATokenReplyWithoutItsRecordIsUnexpectedNull) {
    // This reply is a valid header without exception, followed by 0 where a record would be
    // announced by a nonzero marker. The proxy must take it as a missing record and report
    // UNEXPECTED_NULL, although the remote side raised no exception.
    sp<RawBinder> raw = new RawBinder([](uint32_t, const Parcel&, Parcel* reply) {
        reply->writeNoException();
        return reply->writeInt32(0);
    });
    qi::KeelAuthTokenResponse response(qi::KeelAuthTokenResponse::ErrorCode(1), "kept", 1);
    // asBinder on a proxy returns the binder beneath it, so wrapping the result of asInterface
    // gives one proxy over raw, not two stacked ones.
    Status status = through<qi::BpBasicUtils, qi::IBasicUtils>(
                            qi::IBasicUtils::asInterface(raw))
                            ->getKeelAuthToken(true, &response);
    EXPECT_STATUS(status.transactionError(), android::UNEXPECTED_NULL);
    EXPECT_EQ(response.getTokenStr(), "kept");
}

// Registers six kinds of callback through the proxy, then fires them from the service's side. A
// binder parcelled within one process reads back as the same local object, so the stored callbacks
// need wrapping again before a call to them is marshalled.
TEST_F(QuilletBasicUtilsTest, RegisteredCallbacksCarryEveryChange) {
    FakeBasicUtilsCallbacks callbacks;
    ASSERT_TRUE(proxy->registerForRegStateChange(callbacks.make<FakeBasicUtilsCallbacks::Reg>())
                        .isOk());
    ASSERT_TRUE(
            proxy->registerForConnStateChange(callbacks.make<FakeBasicUtilsCallbacks::Conn>())
                    .isOk());
    ASSERT_TRUE(
            proxy->registerForLocaleChange(callbacks.make<FakeBasicUtilsCallbacks::Locale>())
                    .isOk());
    ASSERT_TRUE(proxy->registerForOOBEEvents(callbacks.make<FakeBasicUtilsCallbacks::Oobe>())
                        .isOk());
    ASSERT_TRUE(proxy->registerCallbackInt1(String16("com.talvane.speech.CONNECTIVITY_ACTION"),
                                            callbacks.make<FakeBasicUtilsCallbacks::Int1>())
                        .isOk());
    ASSERT_TRUE(proxy->registerForDeviceNameChange(
                             callbacks.make<FakeBasicUtilsCallbacks::Name>())
                        .isOk());
    EXPECT_EQ(service->calls.last(), "registerForDeviceNameChange");

    // The service calls back through proxies, as it would from its own process.
    ASSERT_TRUE(through<qi::BpBasicUtilsRegStateChangeCb>(service->regCallback)
                        ->onRegStateChange(true)
                        .isOk());
    ASSERT_TRUE(through<qi::BpBasicUtilsConnStateChangeCb>(service->connCallback)
                        ->onConnStateChange(false)
                        .isOk());
    ASSERT_TRUE(through<qi::BpBasicUtilsLocaleChangeCb>(service->localeCallback)
                        ->onLocaleChange(String16("fr-CA"))
                        .isOk());
    ASSERT_TRUE(through<qi::BpBasicUtilsOOBEEventCb>(service->oobeCallback)
                        ->onOOBEEvent(true)
                        .isOk());
    // A negative value shows that the integer keeps its sign on the way.
    ASSERT_TRUE(through<qi::BpBasicUtilsInt1Cb>(service->int1Callback)->onCallback(-3).isOk());
    // The name is given as UTF-16 with escapes and expected below as UTF-8 text, so the two
    // spellings check the conversion against each other.
    ASSERT_TRUE(through<qi::BpBasicUtilsDeviceNameChangeCb>(service->nameCallback)
                        ->onDeviceNameChange(String16(u"Wohnzimmer \u00e9\u00e8"))
                        .isOk());
    // The callbacks share one log, so comparing the full list also catches a change delivered
    // twice, out of order or to the wrong callback.
    EXPECT_EQ(callbacks.calls.lines(),
              (std::vector<std::string>{"onRegStateChange 1", "onConnStateChange 0",
                                        "onLocaleChange fr-CA", "onOOBEEvent 1", "onCallback -3",
                                        "onDeviceNameChange Wohnzimmer éè"}));
}

// The refusal comes from the stub as a transaction error, not as an exception from the service.
// The empty call log shows that the implementation was not entered.
TEST_F(QuilletBasicUtilsTest, ANullCallbackReachesTheStubAsANullBinderAndIsRefused) {
    Status status = proxy->registerForOOBEEvents(nullptr);
    EXPECT_STATUS(status.transactionError(), android::UNKNOWN_ERROR);
    EXPECT_EQ(service->calls.size(), 0u);
}

TEST(QuilletBasicUtilsCallbacksTest, EachStubAnswersOnlyToItsOwnToken) {
    // The object made here owns the log that its callbacks write to, which is how the total at the
    // end can count accepted requests across the three stubs.
    FakeBasicUtilsCallbacks callbacks;
    // The three boolean callbacks share one request layout; only the token tells them apart.
    const sp<android::IBinder> binders[] = {
            android::IInterface::asBinder(callbacks.make<FakeBasicUtilsCallbacks::Reg>()),
            android::IInterface::asBinder(callbacks.make<FakeBasicUtilsCallbacks::Conn>()),
            android::IInterface::asBinder(callbacks.make<FakeBasicUtilsCallbacks::Oobe>())};
    const String16 tokens[] = {qi::IBasicUtilsRegStateChangeCb::descriptor,
                               qi::IBasicUtilsConnStateChangeCb::descriptor,
                               qi::IBasicUtilsOOBEEventCb::descriptor};
    // Tries the nine pairings of stub and token. For b=0 and t=1 the registration stub gets the
    // connection token and must answer BAD_TYPE; just the three pairs with b equal to t are
    // accepted.
    for (size_t b = 0; b < 3; ++b) {
        for (size_t t = 0; t < 3; ++t) {
            Parcel reply;
            // Transaction code 1 is the first call code in binder, which these callbacks use for
            // their method. The payload is the same in the nine requests, so a difference in the
            // result can come only from the token.
            android::status_t result =
                    sendRaw(binders[b], 1, tokens[t], [](Parcel& p) { p.writeBool(true); }, &reply);
            EXPECT_STATUS(result, b == t ? android::OK : android::BAD_TYPE) << b << "," << t;
        }
    }
    // Three entries for nine requests: the six with a foreign token were turned away before the
    // handler ran.
    EXPECT_EQ(callbacks.calls.size(), 3u);
}

TEST(QuilletNetProxyTest, CallsAndTheIPCallback) {
    sp<FakeNetProxy> service = new FakeNetProxy;
    sp<qi::IAndroidNetProxy> proxy = through<qi::BpAndroidNetProxy, qi::IAndroidNetProxy>(service);
    sp<FakeIPMonitor> monitor = new FakeIPMonitor;

    // The service's error is an ordinary integer in the reply. The call status stays OK while
    // error goes from -1 to 5, so callers have to check both.
    service->error = 5;
    int32_t error = -1;
    Status status = proxy->registerCallback(monitor, &error);
    EXPECT_TRUE(status.isOk()) << "a refusal by the service is a result, not a failed call";
    EXPECT_EQ(error, 5);
    service->error = 0;
    ASSERT_TRUE(proxy->deregisterCallback(&error).isOk());
    EXPECT_EQ(error, 0);

    String16 address, state;
    ASSERT_TRUE(proxy->getIPAddress(&address).isOk());
    ASSERT_TRUE(proxy->getNetworkState(&state).isOk());
    EXPECT_EQ(utf8(address), "192.168.1.23");
    EXPECT_EQ(utf8(state), "CONNECTED");

    // This runs after deregisterCallback, so it relies on the fake still holding the callback. A
    // cleared one would come back from through as nullptr and be dereferenced on the next line.
    sp<qi::IIPMonitorCallback> callback = through<qi::BpIPMonitorCallback>(service->callback);
    ASSERT_TRUE(callback->onIPChanged(0, String16(""), String16("")).isOk());
    ASSERT_TRUE(callback->onIPChanged(1, String16("10.0.0.7"), String16("CONNECTING")).isOk());
    EXPECT_EQ(monitor->calls.lines(), (std::vector<std::string>{
                                              "onIPChanged 0 '' ''",
                                              "onIPChanged 1 '10.0.0.7' 'CONNECTING'"}));
}

TEST(QuilletNetProxyTest, DeregisterSendsOnlyTheToken) {
    // Starts at a value that a real parcel cannot leave, so the final check also fails if the
    // handler was not run.
    size_t left = SIZE_MAX;
    sp<RawBinder> raw = new RawBinder([&](uint32_t code, const Parcel& data, Parcel* reply) {
        EXPECT_EQ(code, qi::IAndroidNetProxy::TRANSACTION_deregisterCallback);
        // enforceInterface consumes the interface header and leaves the cursor at the first
        // argument. It must run before dataAvail, or the header itself would be counted as
        // argument data.
        EXPECT_TRUE(data.enforceInterface(qi::IAndroidNetProxy::descriptor));
        left = data.dataAvail();
        reply->writeNoException();
        // The proxy fills its error output from this integer, so a reply without it would make the
        // call below fail.
        return reply->writeInt32(0);
    });
    int32_t error = -1;
    ASSERT_TRUE(qi::IAndroidNetProxy::asInterface(raw)->deregisterCallback(&error).isOk());
    EXPECT_EQ(left, 0u);
}

class QuilletSimProxyTest : public ::testing::Test {
protected:
    sp<FakeSimProxy> service = new FakeSimProxy;
    sp<qi::ISimProxy> proxy = through<qi::BpSimProxy, qi::ISimProxy>(service);
    FakeSimCallbacks callbacks;
    // The arguments are namespace, name, payload, URI and the device context flag, matching the
    // order in which the fake logs them.
    const qi::SimProxyEvent event{"Alerts", "AlertStarted", "{\"token\":\"a1\"}", "/alerts", true};
};

// The callback is optional for events and capabilities: a null one still reaches the service,
// unlike in registerForDirectives.
TEST_F(QuilletSimProxyTest, EventsAndCapabilitiesWithAndWithoutCallback) {
    bool ok = false;
    ASSERT_TRUE(proxy->sendEvent(event, callbacks.make<FakeSimCallbacks::Event>(), &ok).isOk());
    EXPECT_TRUE(ok);
    EXPECT_EQ(service->calls.last(),
              "sendEvent Alerts/AlertStarted payload={\"token\":\"a1\"} uri=/alerts context=1");
    // Switching the service to false shows that a refusal arrives in ok while the call status
    // remains OK.
    service->ok = false;
    // This second call also replaces the callback stored by the first one with null, which is
    // checked further down.
    ASSERT_TRUE(proxy->sendEvent(event, nullptr, &ok).isOk());
    EXPECT_FALSE(ok);
    EXPECT_EQ(service->calls.last(),
              "sendEvent Alerts/AlertStarted payload={\"token\":\"a1\"} uri=/alerts context=1 "
              "no-callback");
    // Here the null callback goes first and the real one second, the reverse of sendEvent. The
    // order matters, because the stored publish callback is called below and must not be null.
    ASSERT_TRUE(proxy->publishDeviceCapabilities(event, nullptr, &ok).isOk());
    ASSERT_TRUE(proxy->publishDeviceCapabilities(
                             event, callbacks.make<FakeSimCallbacks::Publish>(), &ok)
                        .isOk());

    ASSERT_TRUE(through<qi::BpSimProxyEventStatusCallback>(service->eventCallback) == nullptr);
    sp<qi::ISimProxyPublishStatusCallback> publish =
            through<qi::BpSimProxyPublishStatusCallback>(service->publishCallback);
    // The code is cast from a number, so the check is that 2 travels unchanged; the true beside it
    // is logged as 1.
    ASSERT_TRUE(publish->onResult(qi::SimProxyPublishResult(
                                          qi::SimProxyPublishResult::SimProxyPublishResultCode(2),
                                          true))
                        .isOk());
    EXPECT_EQ(callbacks.calls.last(), "publish result 2 1");
}

// A directive registration without a callback is refused in the stub, and the empty call log
// proves that the service was not asked. The same request with a callback then succeeds on the
// same proxy.
TEST_F(QuilletSimProxyTest, DirectivesNeedACallback) {
    bool ok = false;
    Status refused = proxy->registerForDirectives(String16("Speaker"), String16("SetVolume"),
                                                  nullptr, &ok);
    EXPECT_STATUS(refused.transactionError(), android::UNKNOWN_ERROR);
    EXPECT_EQ(service->calls.size(), 0u);

    ASSERT_TRUE(proxy->registerForDirectives(String16("Speaker"), String16("SetVolume"),
                                             callbacks.make<FakeSimCallbacks::Directive>(), &ok)
                        .isOk());
    EXPECT_TRUE(ok);
    EXPECT_EQ(service->calls.last(), "registerForDirectives Speaker SetVolume");
    // The payload is the fifth of the seven constructor arguments, after namespace, name, instance
    // and keys. The version and the correlation token follow it.
    ASSERT_TRUE(through<qi::BpSimProxyDirectiveCallback>(service->directiveCallback)
                        ->onDirective(qi::SimProxyDirective("Speaker", "SetVolume", "", "",
                                                            "{\"volume\":30}", "1", "c1"))
                        .isOk());
    EXPECT_EQ(callbacks.calls.last(), "directive Speaker/SetVolume {\"volume\":30}");
}

// Builds the request by hand because the proxy's sendEvent takes a record and cannot leave it out.
TEST_F(QuilletSimProxyTest, AMissingEventRecordIsTheNullPointerException) {
    Parcel reply;
    ASSERT_STATUS(sendRaw(android::IInterface::asBinder(service),
                          qi::ISimProxy::TRANSACTION_sendEvent, qi::ISimProxy::descriptor,
                          [&](Parcel& p) {
                              // Zero is the marker for an absent record. The callback binder still
                              // follows, so the missing record is the sole reason for the refusal.
                              p.writeInt32(0);
                              p.writeStrongBinder(android::IInterface::asBinder(
                                      callbacks.make<FakeSimCallbacks::Event>()));
                          },
                          &reply),
                  android::OK);
    // The transaction itself returns OK and the refusal sits in the reply as an exception. That
    // differs from a null callback for directives, which fails the transaction with UNKNOWN_ERROR.
    EXPECT_EQ(replyException(reply), Status::EX_NULL_POINTER);
    EXPECT_EQ(service->calls.size(), 0u);
}

// Uses -1 and false, where the publish callback was tested with 2 and true, so a sign lost in
// transit or a fixed retry flag would show.
TEST_F(QuilletSimProxyTest, ResultCallbacksReadTheirRecords) {
    sp<qi::ISimProxyEventStatusCallback> eventCallback =
            through<qi::BpSimProxyEventStatusCallback, qi::ISimProxyEventStatusCallback>(
                    callbacks.make<FakeSimCallbacks::Event>());
    ASSERT_TRUE(eventCallback
                        ->onResult(qi::SimProxyEventResult(
                                qi::SimProxyEventResult::SimProxyEventResultCode(-1), false))
                        .isOk());
    EXPECT_EQ(callbacks.calls.last(), "event result -1 0");
}

} // namespace
