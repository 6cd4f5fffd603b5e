// Fixture and helpers shared by the managers' tests: a private binder world, the simulated
// services in a forked child, log capture and a counting wait step.
#pragma once

#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <binder/IServiceManager.h>
#include <binder_testing/BinderSandbox.h>
#include <com/talvane/quillet/managers/IAndroidBTGattCallback.h>
#include <logcapture/LogCapture.h>
#include <quillet_sim/QuilletServices.h>
#include <quillet_sim/QuilletSimControl.h>

#include "WaitStep.h"

namespace quillet_test {

// Values a callback delivered, waited for from the test thread.
template <typename T>
class Inbox {
public:
    // Notifies under the lock: a waiter that sees the item may destroy the inbox at once, so
    // the pushing thread must be done with it by the time the lock is free.
    void push(T value) {
        std::lock_guard<std::mutex> lock(mLock);
        mItems.push_back(std::move(value));
        mChanged.notify_all();
    }
    // True once at least count items arrived within the time.
    bool waitFor(size_t count, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return mItems.size() >= count; });
    }
    std::vector<T> items() {
        std::lock_guard<std::mutex> lock(mLock);
        return mItems;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mLock);
        return mItems.size();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<T> mItems;
};

// A GATT client for tests that only need one to connect with.
class NullGattClient : public com::talvane::quillet::managers::IAndroidBTGattCallback {
public:
    void onConnectionStateChange(int, int) override {}
    void onServicesDiscovered(int) override {}
    void onCharacteristicRead(const android::bluetooth::BluetoothGattCharacteristic&,
                              int) override {}
    void onCharacteristicWrite(const android::bluetooth::BluetoothGattCharacteristic&,
                               int) override {}
    void onCharacteristicChanged(const android::bluetooth::BluetoothGattCharacteristic&) override {}
    void onDescriptorRead(const android::bluetooth::BluetoothGattDescriptor&, int) override {}
    void onDescriptorWrite(const android::bluetooth::BluetoothGattDescriptor&, int) override {}
};

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class QuilletTest : public ::testing::Test {
protected:
    // The wait loop's steps are counted, not slept; onStep (when set) runs at each step.
    void SetUp() override {
        com::talvane::quillet::managers::setWaitStepSleepForTesting([this](unsigned seconds) {
            sleptSeconds.push_back(seconds);
            if (onStep) {
                onStep(sleptSeconds.size());
            }
        });
    }
    void TearDown() override {
        com::talvane::quillet::managers::setWaitStepSleepForTesting(nullptr);
    }

    // Starts the simulated services and waits until they are registered. They run as their own
    // program where its command line can say the options: tests start them again once this
    // process has binder threads, and a child forked from a process with threads must start none
    // of its own (nor may ThreadSanitizer follow it).
    void startServices(kiro::sim::QuilletServicesOptions options = {}) {
        if (options.accessorMode == kiro::sim::AccessorMode::Serve) {
            std::vector<std::string> args;
            if (!options.btProxy) args.push_back("--no-bt");
            if (!options.netProxy) args.push_back("--no-net");
            if (!options.basicUtils) args.push_back("--no-basic");
            if (!options.simProxy) args.push_back("--no-sim");
            services = std::make_unique<kiro::testing::ChildProcess>(
                    kiro::testing::ChildProcess::exec(QUILLET_SERVICES_PATH, args));
        } else {
            services = std::make_unique<kiro::testing::ChildProcess>(
                    [options] { return kiro::sim::runQuilletServices(options); });
        }
        control = kiro::sim::QuilletSimControl::connect(10000);
        ASSERT_NE(control, nullptr) << "simulated services did not come up";
    }

    // kill -9 of the services' process, reaped, and gone from the service manager before
    // returning, so the next lookup cannot find the dead process's services.
    void killServices() {
        control.reset();
        services->kill(SIGKILL);
        services->wait();
        services.reset();
        ASSERT_TRUE(waitUntil([] {
            return android::defaultServiceManager()->checkService(
                           android::String16(kiro::sim::kQuilletSimControlName)) == nullptr;
        }));
    }

    std::string sim(const std::vector<std::string>& command) {
        std::string reply;
        EXPECT_TRUE(control->run(command, &reply)) << reply;
        return reply;
    }

    size_t journalCount(const std::string& line) {
        std::vector<std::string> lines = control->journal();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    bool journalHas(const std::string& line) { return journalCount(line) > 0; }

    bool journalHasPrefix(const std::string& prefix) {
        for (const std::string& line : control->journal()) {
            if (line.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    kiro::testing::BinderSandbox sandbox;
    kiro::testing::LogCapture logs;
    std::vector<unsigned> sleptSeconds;
    std::function<void(size_t step)> onStep;
    std::unique_ptr<kiro::testing::ChildProcess> services;
    std::unique_ptr<kiro::sim::QuilletSimControl> control;
};

} // namespace quillet_test
