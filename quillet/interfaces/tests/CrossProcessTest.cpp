// The interfaces between two real processes: a forked child serves the stubs through the service
// manager of a private binder sandbox, and calls back into the test process.
#include <com/talvane/quillet/interfaces/BpAndroidBTProxy.h>
#include <com/talvane/quillet/interfaces/BpBasicUtils.h>

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "FakeServices.h"
#include "TestSupport.h"

using android::sp;
using android::String16;
using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;
using namespace quillet_test;

namespace {

const String16 kServiceName("quillet.test.service");

// A child that registers one service object and serves it until it is killed.
int serve(const sp<android::IBinder>& service) {
    if (android::defaultServiceManager()->addService(kServiceName, service) != android::OK) {
        return 2;
    }
    android::ProcessState::self()->startThreadPool();
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

template <typename I>
sp<I> waitForService() {
    return I::asInterface(android::defaultServiceManager()->getService(kServiceName));
}

// Calls back during connectGatt, from inside the caller's own call chain.
class CallingBackBTProxy : public FakeBTProxy {
public:
    Status connectGatt(const bt::BluetoothDevice& device, bool autoConnect,
                       const sp<qi::IBluetoothGattCallback>& callback, int32_t transport,
                       int32_t* connIdOut) override {
        FakeBTProxy::connectGatt(device, autoConnect, callback, transport, connIdOut);
        return callback->onConnectionStateChange(0, 2);
    }
};

class QuilletCrossProcessTest : public ::testing::Test {
protected:
    BinderSandbox sandbox;
};

TEST_F(QuilletCrossProcessTest, BluetoothProxyCallsAndANestedCallback) {
    ChildProcess child([] {
        sp<CallingBackBTProxy> service = new CallingBackBTProxy;
        bt::BluetoothGattService battery(std::make_shared<android::os::ParcelUuid>(0x180F, 1), 3,
                                         0);
        battery.characteristics.emplace_back(std::make_shared<android::os::ParcelUuid>(0x2A19, 1),
                                             4, 0x12, 0);
        service->servicesToReport = {battery, bt::BluetoothGattService(), battery};
        return serve(service);
    });
    sp<qi::IAndroidBTProxy> proxy = waitForService<qi::IAndroidBTProxy>();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(android::IInterface::asBinder(proxy)->localBinder(), nullptr);

    sp<FakeGattCallback> callback = new FakeGattCallback;
    int32_t connId = 0;
    Status status = proxy->connectGatt(bt::BluetoothDevice("C4:7C:8D:6A:3E:01"), false, callback,
                                       2, &connId);
    ASSERT_TRUE(status.isOk()) << status.toString8().string();
    EXPECT_EQ(connId, 12);
    EXPECT_EQ(callback->calls.lines(), std::vector<std::string>{"onConnectionStateChange 0 2"});

    std::vector<bt::BluetoothGattService> services(20);
    qi::internal::AndroidBTProxyGetServicesMetadata metadata;
    bool ok = false;
    ASSERT_TRUE(proxy->getServices(connId, &services, &metadata, &ok).isOk());
    EXPECT_TRUE(ok);
    EXPECT_EQ(metadata.numServices, 3);
    EXPECT_EQ(metadata.deviceAddress, "C4:7C:8D:6A:3E:01");
    ASSERT_EQ(services.size(), 20u);
    EXPECT_EQ(*services[2].uuid, android::os::ParcelUuid(0x180F, 1));
    EXPECT_EQ(services[2].characteristics.at(0).service, &services[2]);

    ok = false; // still true from getServices: only the reply may set it again
    ASSERT_TRUE(proxy->writeCharacteristic(connId, services[0], services[0].characteristics[0],
                                           {0x01}, &ok)
                        .isOk());
    EXPECT_TRUE(ok);

    child.kill();
    child.wait();
    status = proxy->disconnect(connId, &ok);
    EXPECT_EQ(status.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_STATUS(status.transactionError(), android::DEAD_OBJECT);
}

// Announces every change to the callbacks it was given from a thread of its own, as a service
// does when the state changes later.
class AnnouncingBasicUtils : public FakeBasicUtils {
public:
    Status registerForLocaleChange(const sp<qi::IBasicUtilsLocaleChangeCb>& callback) override {
        std::thread([callback] { callback->onLocaleChange(String16("ja-JP")); }).detach();
        return Status::ok();
    }
};

TEST_F(QuilletCrossProcessTest, DeviceUtilitiesAnswerAndCallBackOnAPoolThread) {
    // Fork before this process has threads of its own: a thread caught inside the allocator
    // at fork time would leave the child's allocator locked.
    ChildProcess child([] { return serve(new AnnouncingBasicUtils); });
    android::ProcessState::self()->startThreadPool();
    sp<qi::IBasicUtils> proxy = waitForService<qi::IBasicUtils>();
    ASSERT_NE(proxy, nullptr);

    String16 name;
    ASSERT_TRUE(proxy->getDeviceName(&name).isOk());
    EXPECT_EQ(utf8(name), "Küche");
    qi::KeelAuthTokenResponse token;
    ASSERT_TRUE(proxy->getKeelAuthToken(true, &token).isOk());
    EXPECT_EQ(token.getTokenExpiryInSecs(), 3600);

    struct Locale : qi::BnBasicUtilsLocaleChangeCb {
        std::mutex lock;
        std::condition_variable changed;
        std::string locale;
        std::thread::id thread;
        Status onLocaleChange(const String16& value) override {
            std::lock_guard<std::mutex> guard(lock);
            locale = utf8(value);
            thread = std::this_thread::get_id();
            changed.notify_all();
            return Status::ok();
        }
    };
    sp<Locale> callback = new Locale;
    ASSERT_TRUE(proxy->registerForLocaleChange(callback).isOk());
    std::unique_lock<std::mutex> guard(callback->lock);
    ASSERT_TRUE(callback->changed.wait_for(guard, std::chrono::seconds(10),
                                           [&] { return !callback->locale.empty(); }));
    EXPECT_EQ(callback->locale, "ja-JP");
    EXPECT_NE(callback->thread, std::this_thread::get_id());
}

} // namespace
