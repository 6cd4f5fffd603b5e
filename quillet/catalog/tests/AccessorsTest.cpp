// The four catalog accessors: the one call that hands out a service, through proxy and stub.
#include <com/talvane/quillet/catalog/BnAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/BnAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/BnBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/BnSimProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/BpSimProxyAccessor.h>

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <gtest/gtest.h>
#include <utils/String8.h>

#include <functional>

namespace {

namespace qc = com::talvane::quillet::catalog;
namespace qi = com::talvane::quillet::interfaces;
using android::Parcel;
using android::sp;
using android::String16;
using android::binder::Status;

// A service binder that only needs to be handed out, never called.
class Placeholder : public android::BBinder {};

// Each accessor differs only in its names; the traits let one set of tests cover all four.
template <typename I, typename Bn, typename Bp, typename Service>
struct AccessorTraits {
    using Interface = I;
    using Stub = Bn;
    using Proxy = Bp;
    using ServiceInterface = Service;
};

// The fake counts the call, stores its answer and only then returns its status, so a test can have
// it fill the output and still report a failure. By default it answers a null service with an ok
// status. The Case struct hides the differently named methods behind one static get, which lets a
// typed test call any accessor the same way, whether it holds the proxy or the fake.
#define QUILLET_FAKE_ACCESSOR(Name, Method, Service)                                   \
    class Fake##Name : public qc::Bn##Name {                                           \
    public:                                                                            \
        sp<qi::Service> answer;                                                        \
        Status status = Status::ok();                                                  \
        int calls = 0;                                                                 \
        Status Method(sp<qi::Service>* out) override {                                 \
            ++calls;                                                                   \
            *out = answer;                                                             \
            return status;                                                             \
        }                                                                              \
    };                                                                                 \
    struct Name##Case : AccessorTraits<qc::I##Name, Fake##Name, qc::Bp##Name, qi::Service> { \
        static Status get(qc::I##Name& accessor, sp<qi::Service>* out) {               \
            return accessor.Method(out);                                               \
        }                                                                              \
    }

// The first line, for example, yields FakeAndroidBTProxyAccessor and AndroidBTProxyAccessorCase;
// the Case names are what the Accessors type list below refers to.
QUILLET_FAKE_ACCESSOR(AndroidBTProxyAccessor, getAndroidBTProxyIBinder, IAndroidBTProxy);
QUILLET_FAKE_ACCESSOR(AndroidNetProxyAccessor, getAndroidNetProxyBinder, IAndroidNetProxy);
QUILLET_FAKE_ACCESSOR(BasicUtilsAccessor, getBasicUtilsBinder, IBasicUtils);
QUILLET_FAKE_ACCESSOR(SimProxyAccessor, getSimProxyIBinder, ISimProxy);
#undef QUILLET_FAKE_ACCESSOR

// Joins a proxy to a fake stub in one process, so that a call still goes through the request and
// reply parcels. Each test gets a fresh fixture, hence calls starts at 0.
template <typename Case>
class QuilletAccessorTest : public ::testing::Test {
protected:
    using Fake = typename Case::Stub;
    using Service = typename Case::ServiceInterface;

    // Must stay above proxy: members are initialized in declaration order, and the proxy is built
    // from this object's binder.
    sp<Fake> accessor = new Fake;
    // Constructed directly, because asInterface on a local binder by libbinder's convention
    // returns the local object itself, and the call would then skip the proxy and the parcels.
    sp<typename Case::Interface> proxy =
            new typename Case::Proxy(android::IInterface::asBinder(accessor));
    // A plain BBinder offers no local interface, so asInterface wraps it in a service proxy, and
    // asBinder on that proxy gives this same binder back.
    sp<android::IBinder> serviceBinder = new Placeholder;
};

using Accessors = ::testing::Types<AndroidBTProxyAccessorCase, AndroidNetProxyAccessorCase,
                                   BasicUtilsAccessorCase, SimProxyAccessorCase>;
// Runs each typed test once per accessor: four tests over four cases make 16 runs.
TYPED_TEST_SUITE(QuilletAccessorTest, Accessors);

TYPED_TEST(QuilletAccessorTest, HandsOutTheServiceBinder) {
    this->accessor->answer = TestFixture::Service::asInterface(this->serviceBinder);
    sp<typename TestFixture::Service> service;
    Status status = TypeParam::get(*this->proxy, &service);
    ASSERT_TRUE(status.isOk()) << status.toString8().string();
    ASSERT_NE(service, nullptr);
    // Compares binders, not service pointers: fetchService makes its own interface object from the
    // binder in the reply, so the two service objects may differ while their binder must not.
    EXPECT_EQ(android::IInterface::asBinder(service), this->serviceBinder);
    EXPECT_EQ(this->accessor->calls, 1);
}

// The fake's answer stays null and its status ok, so the failure arises on the proxy side:
// fetchService returns UNKNOWN_ERROR for a null service, which the caller sees as
// EX_TRANSACTION_FAILED.
TYPED_TEST(QuilletAccessorTest, ANullServiceIsAFailedCall) {
    // Starts out non-null so that the last check proves something: fetchService assigns the output
    // before it tests it, so this failure, unlike a remote exception, clears what the caller held.
    sp<typename TestFixture::Service> service =
            TestFixture::Service::asInterface(this->serviceBinder);
    Status status = TypeParam::get(*this->proxy, &service);
    EXPECT_EQ(status.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(status.transactionError(), android::UNKNOWN_ERROR);
    EXPECT_EQ(service, nullptr);
}

TYPED_TEST(QuilletAccessorTest, ARemoteExceptionLeavesTheOutputAlone) {
    this->accessor->status = Status::fromExceptionCode(Status::EX_SECURITY, "not allowed");
    this->accessor->answer = TestFixture::Service::asInterface(this->serviceBinder);
    // Wraps a different binder from the answer, so an output overwritten with the answer or with
    // null would no longer equal kept.
    sp<typename TestFixture::Service> kept = TestFixture::Service::asInterface(new Placeholder);
    sp<typename TestFixture::Service> service = kept;
    Status status = TypeParam::get(*this->proxy, &service);
    EXPECT_EQ(status.exceptionCode(), Status::EX_SECURITY);
    EXPECT_EQ(service, kept);
}

// Talks to the stub's binder directly, because the proxy can send nothing but its own token and
// code.
TYPED_TEST(QuilletAccessorTest, TheStubKnowsOnlyItsOwnTokenAndCode) {
    sp<android::IBinder> binder = android::IInterface::asBinder(this->accessor);
    auto send = [&](uint32_t code, const String16& token) {
        Parcel data, reply;
        data.writeInterfaceToken(token);
        return binder->transact(code, data, &reply, 0);
    };
    const String16& own = TypeParam::Interface::descriptor;
    // Every accessor request is the bare token, so the token alone must tell them apart.
    for (const String16* other :
         {&qc::IAndroidBTProxyAccessor::descriptor, &qc::IAndroidNetProxyAccessor::descriptor,
          &qc::IBasicUtilsAccessor::descriptor, &qc::ISimProxyAccessor::descriptor}) {
        // Leaves the three foreign tokens, each sent with code 1, which would be valid under the
        // stub's own token.
        if (*other == own) continue;
        EXPECT_EQ(send(1, *other), android::BAD_TYPE);
    }
    // Checked before the valid call below, to show that the foreign tokens were refused before the
    // method ran.
    EXPECT_EQ(this->accessor->calls, 0);
    // Code 2 is not in the stub's route table, so it falls through to BBinder::onTransact, which
    // answers UNKNOWN_TRANSACTION.
    EXPECT_EQ(send(2, own), android::UNKNOWN_TRANSACTION);
    // Succeeds although the answer is still null: the stub passes a null service on, and only the
    // proxy turns it into an error.
    EXPECT_EQ(send(1, own), android::OK);
    EXPECT_EQ(this->accessor->calls, 1);
}

// The descriptor is the token both ends must agree on, and the accessor macro builds it from the
// class name. Renaming an accessor would therefore change what goes over the wire, which these
// literal strings catch.
TEST(QuilletAccessorDescriptorsTest, AreTheCatalogNames) {
    auto text = [](const String16& s) { return std::string(android::String8(s).string()); };
    EXPECT_EQ(text(qc::IAndroidBTProxyAccessor::descriptor),
              "com.talvane.quillet.catalog.IAndroidBTProxyAccessor");
    EXPECT_EQ(text(qc::IAndroidNetProxyAccessor::descriptor),
              "com.talvane.quillet.catalog.IAndroidNetProxyAccessor");
    EXPECT_EQ(text(qc::IBasicUtilsAccessor::descriptor),
              "com.talvane.quillet.catalog.IBasicUtilsAccessor");
    EXPECT_EQ(text(qc::ISimProxyAccessor::descriptor),
              "com.talvane.quillet.catalog.ISimProxyAccessor");
}

} // namespace
