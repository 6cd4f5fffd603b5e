// What each manager's service profile decides, seen from outside: whether a cached proxy whose
// binder died is used once more or replaced before its death notice is handled, whether the
// lookup waits for a service that registers late, and the GATT adapter's debug lines.
#include "QuilletTestSupport.h"

#include <errno.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <binder/IInterface.h>
#include <binder/ProcessState.h>

#include <com/talvane/quillet/catalog/IAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/IAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/IBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/ISimProxyAccessor.h>
#include <com/talvane/quillet/internal/AndroidBLEScanCallbackImpl.h>
#include <com/talvane/quillet/internal/AndroidBTGattCallbackImpl.h>
#include <com/talvane/quillet/managers/AndroidBTProxyManager.h>
#include <com/talvane/quillet/managers/AndroidNetProxyManager.h>
#include <com/talvane/quillet/managers/BasicUtilsManager.h>
#include <com/talvane/quillet/managers/SimProxyManager.h>

namespace quillet_test {
namespace {

using namespace com::talvane::quillet;
using android::IBinder;
using android::sp;
using android::binder::Status;
using managers::AndroidBTProxyManager;
using managers::AndroidNetProxyManager;
using managers::BasicUtilsManager;
using managers::SimProxyManager;

// The service binder as the manager would get it, fetched by the test itself: while the test
// holds it, the manager's acquisition yields this same binder object.
template <typename Accessor, typename Proxy>
sp<IBinder> serviceBinderVia(const char* name, Status (Accessor::*fetch)(sp<Proxy>*)) {
    sp<Accessor> accessor = Accessor::asInterface(
            android::defaultServiceManager()->checkService(android::String16(name)));
    if (accessor == nullptr) {
        return nullptr;
    }
    sp<Proxy> proxy;
    if (!(accessor.get()->*fetch)(&proxy).isOk() || proxy == nullptr) {
        return nullptr;
    }
    return android::IInterface::asBinder(proxy);
}

struct ProfileCase {
    const char* name;
    const char* tag;
    const char* accessor; // the simulation's name for it
    const char* serviceName;
    std::function<sp<IBinder>()> serviceBinder;
    std::function<int(int)> initialize;
    // An operation that succeeds only when the manager reaches the service.
    std::function<bool()> probe;
    const char* resetText;
    int noBinderPriority;
    const char* noBinderText;
    // The Bluetooth manager replaces its proxy only once it is dropped; the others as soon as
    // its binder is dead. For the former, the probe's failed-call text.
    const char* deadProxyFailure;
    // Whether the lookup is the service manager's waiting one.
    bool lookupWaits;
};

const ProfileCase kProfiles[] = {
        {"BTProxy", "AndroidBTProxyManager", "bt", "QuilletAndroidBTProxyService",
         [] {
             return serviceBinderVia("QuilletAndroidBTProxyService",
                                     &catalog::IAndroidBTProxyAccessor::getAndroidBTProxyIBinder);
         },
         [](int t) { return AndroidBTProxyManager::getManager().initialize(t); },
         [] {
             int connId = 0;
             return AndroidBTProxyManager::getManager().connectGatt(
                     std::make_shared<android::bluetooth::BluetoothDevice>("C0:FF:EE:00:00:01"),
                     false, std::make_shared<NullGattClient>(), 2, connId);
         },
         "resetAndroidBTProxyService:connectionToProxySvcDied", ANDROID_LOG_WARN,
         "getAndroidBTProxyService:failedToObtainBinderForAccessorSystemService",
         "connectGatt:failureCode=", false},
        {"NetProxy", "AndroidNetProxyManager", "net", "QuilletAndroidNetProxyService",
         [] {
             return serviceBinderVia("QuilletAndroidNetProxyService",
                                     &catalog::IAndroidNetProxyAccessor::getAndroidNetProxyBinder);
         },
         [](int t) { return AndroidNetProxyManager::getManager().initialize(t); },
         [] { return !AndroidNetProxyManager::getManager().getIPAddress().empty(); },
         "connectionToAndroidNetProxySvcDied", ANDROID_LOG_ERROR,
         "getAndroidNetProxyService:failedToObtainBinderForAndroidNetProxySystemService", nullptr,
         true},
        {"BasicUtils", "BasicUtilsManager", "basic", "QuilletBasicUtilsService",
         [] {
             return serviceBinderVia("QuilletBasicUtilsService",
                                     &catalog::IBasicUtilsAccessor::getBasicUtilsBinder);
         },
         [](int t) { return BasicUtilsManager::getManager().initialize(t); },
         [] { return !BasicUtilsManager::getManager().getLocale().empty(); },
         "connectionToBasicUtilsSvcDied", ANDROID_LOG_ERROR,
         "getBasicUtilsService:failedToObtainBinderForBasicUtilsAccessorSystemService", nullptr,
         false},
        {"SimProxy", "SimProxyManager", "sim", "QuilletSimProxyService",
         [] {
             return serviceBinderVia("QuilletSimProxyService",
                                     &catalog::ISimProxyAccessor::getSimProxyIBinder);
         },
         [](int t) { return SimProxyManager::getManager().initialize(t); },
         [] {
             return SimProxyManager::getManager().sendEvent(
                     interfaces::SimProxyEvent("System", "SynchronizeState", "{}", "", true), {});
         },
         "connectionToSimProxySvcDied", ANDROID_LOG_WARN,
         "getSimProxyService:failedToObtainBinderForSimProxyAccessorSystemService", nullptr, false},
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << c.name;
}

// Linked to the service binder before the manager links its own recipient, so it is told first
// and, until released, keeps the manager's death notice waiting behind it on the same pool
// thread: a window in which the binder is dead but the manager has not been told.
class HeldNotice : public IBinder::DeathRecipient {
public:
    void binderDied(const android::wp<IBinder>&) override {
        std::unique_lock<std::mutex> lock(mLock);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mReleased; });
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mEntered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mLock);
        mReleased = true;
        mChanged.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mReleased = false;
};

// Releases the held notice on every way out of a test, so no pool thread stays blocked.
struct ReleaseOnExit {
    sp<HeldNotice> notice;
    ~ReleaseOnExit() { notice->release(); }
};

class ServiceProfileTest : public QuilletTest, public ::testing::WithParamInterface<ProfileCase> {
protected:
    ~ServiceProfileTest() override {
        if (mGate >= 0) {
            close(mGate);
        }
    }

    // Forks the simulated services, which register only once openGate() is called. Forked
    // (not run as their own program) so the test itself decides the moment; hence called
    // before this process has threads of its own.
    void forkGatedServices() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int readEnd = fds[0];
        services = std::make_unique<kiro::testing::ChildProcess>([readEnd] {
            char go = 0;
            while (read(readEnd, &go, 1) < 0 && errno == EINTR) {
            }
            return kiro::sim::runQuilletServices();
        });
        close(readEnd);
        mGate = fds[1];
    }

    void openGate() {
        ASSERT_EQ(write(mGate, "g", 1), 1);
        close(mGate);
        mGate = -1;
    }

    void connectControl() {
        control = kiro::sim::QuilletSimControl::connect(10000);
        ASSERT_NE(control, nullptr) << "simulated services did not come up";
    }

    // The lookup of a service that registers only after the manager first asks for it, at
    // initialize or at the first operation (first() gives whether it succeeded).
    void lateService(const std::function<bool()>& first) {
        const ProfileCase& c = GetParam();
        forkGatedServices();
        if (HasFatalFailure()) {
            return;
        }
        // The connection to the service manager is made now, so the manager's first lookup is
        // one round trip ahead of the registrations the services make once let go.
        ASSERT_NE(android::defaultServiceManager(), nullptr);
        const std::string gaveUp = std::string("service ") + c.serviceName + " did not appear";
        if (c.lookupWaits) {
            openGate();
            EXPECT_TRUE(first()) << "the lookup did not wait for the service; " << logs.dump();
            EXPECT_EQ(logs.count(c.tag, c.noBinderText), 0u) << logs.dump();
            connectControl();
        } else {
            EXPECT_FALSE(first());
            EXPECT_EQ(logs.count(c.tag, c.noBinderText, c.noBinderPriority), 1u) << logs.dump();
            EXPECT_EQ(logs.count("ServiceManager", gaveUp), 0u) << "the lookup waited";
            openGate();
            connectControl();
            // Nothing was cached: the next operation looks again and finds the service.
            EXPECT_TRUE(c.probe());
        }
        EXPECT_EQ(journalCount(std::string("accessor.") + c.accessor), 1u);
    }

    int mGate = -1;
};

TEST_P(ServiceProfileTest, ProxyWhoseBinderDiedIsReplacedOrUsedOnceMoreBeforeItsDeathNotice) {
    const ProfileCase& c = GetParam();
    startServices();
    sp<IBinder> service = c.serviceBinder();
    ASSERT_NE(service, nullptr);
    sp<HeldNotice> held = new HeldNotice;
    ASSERT_EQ(service->linkToDeath(held, nullptr, 0), android::OK);
    ReleaseOnExit release{held};
    ASSERT_TRUE(c.probe());

    killServices();
    ASSERT_TRUE(held->waitEntered());
    startServices();
    ASSERT_EQ(logs.count(c.tag, c.resetText), 0u)
            << "the manager's death notice was not held back; " << logs.dump();

    const std::string acquired = std::string("accessor.") + c.accessor;
    if (c.deadProxyFailure != nullptr) {
        // Kept while held: the dead proxy is called, the failure drops it, and only the next
        // operation acquires.
        EXPECT_FALSE(c.probe()) << "the dead proxy was replaced before it was dropped";
        EXPECT_EQ(logs.countContaining(c.tag, c.deadProxyFailure), 1u) << logs.dump();
        EXPECT_EQ(logs.count(c.tag, c.resetText, ANDROID_LOG_WARN), 1u) << logs.dump();
        EXPECT_EQ(journalCount(acquired), 0u);
        EXPECT_TRUE(c.probe());
    } else {
        // Kept while alive: the dead proxy is replaced at once, without a failed call.
        EXPECT_TRUE(c.probe()) << "the dead proxy was used; " << logs.dump();
        EXPECT_EQ(logs.count(c.tag, c.resetText), 0u) << logs.dump();
    }
    EXPECT_EQ(journalCount(acquired), 1u);

    // The old service's notice, however late, still resets; the manager acquires again.
    held->release();
    const size_t resets = c.deadProxyFailure != nullptr ? 2u : 1u;
    EXPECT_TRUE(waitUntil([&] { return logs.count(c.tag, c.resetText) == resets; }))
            << logs.dump();
    EXPECT_TRUE(c.probe());
}

TEST_P(ServiceProfileTest, InitializeWaitsForALateServiceOnlyWhereTheLookupWaits) {
    // Below -4 the wait loop makes no steps: any waiting is the lookup's own.
    lateService([] { return GetParam().initialize(-5) == 0; });
    EXPECT_TRUE(sleptSeconds.empty());
}

TEST_P(ServiceProfileTest, FirstOperationWaitsForALateServiceOnlyWhereTheLookupWaits) {
    lateService([] { return GetParam().probe(); });
}

INSTANTIATE_TEST_SUITE_P(Managers, ServiceProfileTest, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                             return std::string(info.param.name);
                         });

// Each binder callback of the adapters logs its own name at debug level, once, and nothing
// else under the adapter's tag when a client is there to receive it.
TEST(AdapterDebugLines, EachCallbackLogsItsOwnName) {
    using android::bluetooth::BluetoothGattCharacteristic;
    using android::bluetooth::BluetoothGattDescriptor;
    using android::bluetooth::BluetoothGattService;
    using android::bluetooth::le::ScanResult;
    using android::os::ParcelUuid;

    BluetoothGattService service(std::make_shared<ParcelUuid>(0x180D, 1), 20, 0);
    BluetoothGattCharacteristic characteristic(std::make_shared<ParcelUuid>(0x2A37, 1), 21, 0x10,
                                               0);
    BluetoothGattDescriptor descriptor(std::make_shared<ParcelUuid>(0x2902, 1), 22, 0x11);
    interfaces::ParcelByteArray value(std::vector<uint8_t>{0x01, 0x02});
    sp<internal::AndroidBTGattCallbackImpl> gatt =
            new internal::AndroidBTGattCallbackImpl(std::make_shared<NullGattClient>());
    sp<internal::AndroidBLEScanCallbackImpl> scan = new internal::AndroidBLEScanCallbackImpl(
            [](const std::vector<ScanResult>&) {}, [](int) {}, [](int, const ScanResult&) {});

    struct LineCase {
        const char* tag;
        const char* text;
        std::function<Status()> call;
    };
    const char* kGatt = "AndroidBTGattCallbackImpl";
    const char* kScan = "AndroidBLEScanCallbackImpl";
    const LineCase cases[] = {
            {kGatt, "onConnectionStateChange", [&] { return gatt->onConnectionStateChange(0, 2); }},
            {kGatt, "onServicesDiscovered", [&] { return gatt->onServicesDiscovered(0); }},
            {kGatt, "onCharacteristicRead",
             [&] { return gatt->onCharacteristicRead(service, characteristic, value, 0); }},
            {kGatt, "onCharacteristicWrite",
             [&] { return gatt->onCharacteristicWrite(service, characteristic, value, 0); }},
            {kGatt, "onCharacteristicChanged",
             [&] { return gatt->onCharacteristicChanged(service, characteristic, value); }},
            {kGatt, "onDescriptorRead",
             [&] {
                 return gatt->onDescriptorRead(service, characteristic, descriptor, value, 0);
             }},
            {kGatt, "onDescriptorWrite",
             [&] {
                 return gatt->onDescriptorWrite(service, characteristic, descriptor, value, 0);
             }},
            {kScan, "onBatchScanResults", [&] { return scan->onBatchScanResults({}); }},
            {kScan, "onScanFailed", [&] { return scan->onScanFailed(2); }},
            {kScan, "onScanResult", [&] { return scan->onScanResult(1, ScanResult()); }},
    };
    for (const LineCase& c : cases) {
        kiro::testing::LogCapture logs;
        EXPECT_TRUE(c.call().isOk()) << c.text;
        std::vector<kiro::testing::LogLine> lines = logs.linesWithTag(c.tag);
        ASSERT_EQ(lines.size(), 1u) << c.text << logs.dump();
        EXPECT_EQ(lines[0].text, c.text);
        EXPECT_EQ(lines[0].priority, ANDROID_LOG_DEBUG) << c.text;
    }
}

} // namespace
} // namespace quillet_test
