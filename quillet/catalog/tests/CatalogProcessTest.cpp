// A catalog accessor served by another process: it is found by its name, hands out the real
// service, and the service answers directly.
#include <com/talvane/quillet/catalog/BnBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/IBasicUtilsAccessor.h>

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>
#include <gtest/gtest.h>

#include "FakeServices.h"

namespace {

namespace qc = com::talvane::quillet::catalog;
namespace qi = com::talvane::quillet::interfaces;
using android::sp;
using android::String16;
using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;
using quillet_test::FakeBasicUtils;
using quillet_test::Status;

// Keeps one service for its whole life, so repeated calls hand out the same object.
class BasicUtilsAccessor : public qc::BnBasicUtilsAccessor {
public:
    sp<qi::IBasicUtils> service = new FakeBasicUtils;
    Status getBasicUtilsBinder(sp<qi::IBasicUtils>* out) override {
        *out = service;
        return Status::ok();
    }
};

TEST(QuilletCatalogProcessTest, AccessorInAnotherProcessHandsOutItsService) {
    BinderSandbox sandbox;
    ChildProcess child([] {
        // Registration comes before the thread pool starts; if it fails, the child returns 2 and
        // never serves a call.
        if (android::defaultServiceManager()->addService(String16("QuilletBasicUtilsService"),
                                                         new BasicUtilsAccessor) != android::OK) {
            return 2;
        }
        android::ProcessState::self()->startThreadPool();
        // Turns the child's own thread into a binder thread as well, so the child stays here
        // serving calls until it is killed.
        android::IPCThreadState::self()->joinThreadPool();
        return 0;
    });
    // libbinder's getService retries for a while when the name is unknown, which gives the child
    // time to register without a separate handshake.
    sp<qc::IBasicUtilsAccessor> accessor = qc::IBasicUtilsAccessor::asInterface(
            android::defaultServiceManager()->getService(String16("QuilletBasicUtilsService")));
    ASSERT_NE(accessor, nullptr);
    sp<qi::IBasicUtils> service;
    Status status = accessor->getBasicUtilsBinder(&service);
    ASSERT_TRUE(status.isOk()) << status.toString8().string();
    ASSERT_NE(service, nullptr);
    String16 locale;
    ASSERT_TRUE(service->getLocale(&locale).isOk());
    EXPECT_EQ(quillet_test::utf8(locale), "de-DE");

    child.kill();
    // Waits until the child is really gone; a call made earlier might still be answered instead of
    // failing with DEAD_OBJECT.
    child.wait();
    status = accessor->getBasicUtilsBinder(&service);
    EXPECT_EQ(status.transactionError(), android::DEAD_OBJECT);
    // The service still held is the proxy from the first call, since no reply arrived that could
    // replace it.
    EXPECT_NE(service, nullptr) << "a failed call leaves the output as it was";
}

} // namespace
