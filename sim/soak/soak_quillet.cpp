// soak_quillet: works the native-accessor managers (libQuilletManagers) without pause: the
// device's identity, a short BLE scan, and a GATT connection that reads the battery level and
// closes again. The managers drop their proxy when the service dies and acquire a new one on
// the next call, so this client only goes on calling. See SoakReport.h for what it prints.
#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <android/bluetooth/BluetoothUuid.h>
#include <android/bluetooth/le/ScanResult.h>
#include <android/bluetooth/le/ScanSettings.h>
#include <binder/ProcessState.h>
#include <com/talvane/quillet/managers/AndroidBTProxyManager.h>
#include <com/talvane/quillet/managers/BasicUtilsManager.h>
#include <com/talvane/quillet/managers/IAndroidBTGattCallback.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SoakReport.h"

namespace {

using android::bluetooth::BluetoothDevice;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattService;
using android::bluetooth::BluetoothUuid;
using android::bluetooth::le::ScanResult;
using android::bluetooth::le::ScanSettings;
using android::os::ParcelUuid;
using com::talvane::quillet::managers::AndroidBTProxyManager;
using com::talvane::quillet::managers::BasicUtilsManager;
using com::talvane::quillet::managers::IAndroidBTGattCallback;
using namespace std::chrono_literals;

// Bounds one wait, not a whole connection. readBattery waits for up to four events (connected,
// discovered, read, disconnected), so its waits can add up to 12 s before run() looks at
// soak::stopping() again.
constexpr auto kCallbackTimeout = 3s;
constexpr auto kScanWindow = 300ms;
constexpr int kScanId = 1;
constexpr int kTransportLe = 2;
constexpr int kGattSuccess = 0;
constexpr int kStateDisconnected = 0;
constexpr int kStateConnected = 2;

// Builds a UUID from its 16-bit short form, low byte first: 0x180F becomes {0x0F, 0x18}. With the
// bytes swapped, the comparisons below would match nothing.
ParcelUuid uuid16(uint16_t value) {
    return BluetoothUuid::parseUuidFrom(
            {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

// The latest value a binder thread delivered.
template <typename T>
class Mailbox {
public:
    // Replaces a value that nobody has taken yet, so a waiter sees only the latest one.
    void put(T value) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mValue = std::move(value);
        }
        mChanged.notify_all();
    }

    // Takes the value out once one is present and accept agrees; nullopt after the timeout. A
    // value put before the call counts too, and one that accept turns down stays until put
    // replaces it or a later wait takes it. accept runs under the lock, so it must not call back
    // into this mailbox.
    template <typename Accept>
    std::optional<T> waitFor(std::chrono::milliseconds timeout, Accept accept) {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mChanged.wait_for(lock, timeout, [&] { return mValue && accept(*mValue); }))
            return std::nullopt;
        std::optional<T> taken = std::move(mValue);
        // A moved-from optional still counts as holding a value, so without this reset the next
        // wait could accept the emptied one.
        mValue.reset();
        return taken;
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mLock);
        mValue.reset();
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::optional<T> mValue;
};

// Turns the service's callbacks into values the client thread can wait for. Each kind of event has
// its own mailbox, so a state change cannot overwrite a read result.
class Gatt : public IAndroidBTGattCallback {
public:
    void onConnectionStateChange(int status, int newState) override {
        state.put({status, newState});
    }
    void onServicesDiscovered(int status) override { discovered.put(status); }
    void onCharacteristicRead(const BluetoothGattCharacteristic& c, int status) override {
        // A characteristic without a value becomes an empty vector, which readOn rejects because
        // it wants exactly one byte.
        read.put({status, c.value != nullptr ? c.value->getBytes() : std::vector<uint8_t>()});
    }
    void onCharacteristicWrite(const BluetoothGattCharacteristic&, int) override {}
    void onCharacteristicChanged(const BluetoothGattCharacteristic&) override {}
    void onDescriptorRead(const BluetoothGattDescriptor&, int) override {}
    void onDescriptorWrite(const BluetoothGattDescriptor&, int) override {}

    Mailbox<std::pair<int, int>> state; // status, new state
    Mailbox<int> discovered;
    Mailbox<std::pair<int, std::vector<uint8_t>>> read;
};

// Scan results outlive the scan: the service may still call after stopBLEScan.
struct Heard {
    std::mutex lock;
    std::vector<std::string> addresses; // of devices with the battery service
};

// Repeats identity, scan and readBattery until told to stop. The order matters: scan finds the
// address that readBattery connects to. A failed identity or scan starts the pass again, and a
// pass without failure calls mReport.ok() four times, two of them in the battery step.
class Client {
public:
    void run() {
        while (!soak::stopping()) {
            if (!identity()) continue;
            if (!scan()) continue;
            readBattery();
        }
    }

private:
    bool identity() {
        std::string name = BasicUtilsManager::getManager().getDeviceName();
        if (name.empty()) return failed("identity", "empty device name");
        mReport.ok();
        return true;
    }

    bool scan() {
        auto heard = std::make_shared<Heard>();
        // Holds its own copy of the shared_ptr, and both result callbacks copy add, so the list
        // lives as long as the last of them.
        auto add = [heard](const ScanResult& result) {
            if (result.getDevice() == nullptr || result.getScanRecord() == nullptr) return;
            for (const ParcelUuid& uuid : result.getScanRecord()->serviceUuids) {
                if (uuid == uuid16(0x180F)) {
                    std::lock_guard<std::mutex> guard(heard->lock);
                    heard->addresses.push_back(result.getDevice()->address);
                }
            }
        };
        ScanSettings settings(2, 1, 0, 0, 1, 3);
        AndroidBTProxyManager& bt = AndroidBTProxyManager::getManager();
        bool started = bt.startBLEScan(
                nullptr, settings,
                [add](const std::vector<ScanResult>& results) {
                    for (const ScanResult& r : results) add(r);
                },
                [](int) {}, [add](int, const ScanResult& r) { add(r); }, kScanId);
        if (!started) return failed("ble-scan", "startBLEScan refused");
        soak::pause(static_cast<int>(kScanWindow.count()));
        // Stopped before the results are judged, so that hearing nothing does not leave the scan
        // running.
        bool stopped = bt.stopBLEScan(kScanId);
        // Still needed after the stop, as a late result may be adding to the list.
        std::lock_guard<std::mutex> guard(heard->lock);
        if (heard->addresses.empty()) return failed("ble-scan", "no battery device heard");
        if (!stopped) return failed("ble-scan", "stopBLEScan refused");
        mAddress = heard->addresses.front();
        mReport.ok();
        return true;
    }

    bool readBattery() {
        AndroidBTProxyManager& bt = AndroidBTProxyManager::getManager();
        auto gatt = std::make_shared<Gatt>();
        int connId = -1;
        if (!bt.connectGatt(std::make_shared<BluetoothDevice>(mAddress), false, gatt,
                            kTransportLe, connId))
            return failed("gatt-connect", "refused");
        bool ok = readOn(bt, *gatt, connId);
        // Closed also after a failure, so the service keeps no connection of ours.
        bool down = bt.disconnect(connId) &&
                    gatt->state.waitFor(kCallbackTimeout, [](const std::pair<int, int>& s) {
                        // If the link dropped earlier, that event is still in the mailbox, since
                        // readOn accepts only the connected state, and it ends this wait at once.
                        return s.second == kStateDisconnected;
                    });
        bool closed = bt.close(connId);
        // readOn has already reported its own failure; reporting here too would count it twice.
        if (!ok) return false;
        if (!down || !closed) return failed("gatt-close", down ? "close refused" : "no disconnect");
        mReport.ok();
        return true;
    }

    // Takes the GATT steps in the order they depend on one another: connected, discovered, listed,
    // read. Where the answer comes as an event, it is awaited before the next request goes out.
    bool readOn(AndroidBTProxyManager& bt, Gatt& gatt, int connId) {
        auto connected = gatt.state.waitFor(kCallbackTimeout, [](const std::pair<int, int>& s) {
            return s.second == kStateConnected;
        });
        if (!connected || connected->first != kGattSuccess)
            return failed("gatt-connect", "no connected event");
        if (!bt.discoverServices(connId)) return failed("gatt-discover", "refused");
        auto discovered = gatt.discovered.waitFor(kCallbackTimeout, [](int) { return true; });
        if (!discovered || *discovered != kGattSuccess)
            return failed("gatt-discover", "no discovered event");
        std::vector<BluetoothGattService> services;
        if (!bt.getServices(connId, services)) return failed("gatt-discover", "getServices failed");
        // Points into services, which must stay alive and unchanged until the read request is
        // made. If several characteristics match, the last one wins.
        const BluetoothGattCharacteristic* level = nullptr;
        for (const BluetoothGattService& service : services) {
            if (service.uuid == nullptr || *service.uuid != uuid16(0x180F)) continue;
            for (const BluetoothGattCharacteristic& c : service.characteristics) {
                if (c.uuid != nullptr && *c.uuid == uuid16(0x2A19)) level = &c;
            }
        }
        if (level == nullptr) return failed("gatt-discover", "no battery level characteristic");
        if (!bt.readCharacteristic(connId, *level)) return failed("gatt-read", "refused");
        auto read = gatt.read.waitFor(kCallbackTimeout, [](const auto&) { return true; });
        if (!read) return failed("gatt-read", "no read event");
        // The battery level is a single byte in the GATT standard, so another length counts as a
        // failure.
        if (read->first != kGattSuccess || read->second.size() != 1)
            return failed("gatt-read", "bad read");
        mReport.ok();
        return true;
    }

    // Returns false in every case, so callers can return its result directly. Once a stop is
    // requested it reports nothing; otherwise the 50 ms pause keeps a dead service from being
    // called in a tight loop.
    bool failed(const char* what, const char* detail) {
        if (soak::stopping()) return false;
        mReport.fail(what, "%s", detail);
        soak::pause(50);
        return false;
    }

    soak::Report mReport;
    std::string mAddress;
};

} // namespace

int main() {
    // Without this pool no binder thread would deliver the scan and GATT callbacks, and the waits
    // for them would time out.
    android::ProcessState::self()->startThreadPool();
    Client client;
    client.run();
    return 0;
}
