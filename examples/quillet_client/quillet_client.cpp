// quillet_client: a native client of the managed runtime's proxy services, through
// libQuilletManagers. It reads the device's identity, locale and network state, scans for BLE
// devices, reads a GATT characteristic of one of them and sends an event.
//
// Usage: quillet_client
//
// One line per step on stdout. Exits 0 when every step worked; otherwise names the failing step
// on stderr and exits 1. Every wait for a callback has a deadline, so a service that never
// answers fails its step instead of hanging the client.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <android/bluetooth/BluetoothUuid.h>
#include <android/bluetooth/le/ScanResult.h>
#include <android/bluetooth/le/ScanSettings.h>
#include <binder/ProcessState.h>
#include <com/talvane/quillet/interfaces/SimProxyEvent.h>
#include <com/talvane/quillet/interfaces/SimProxyEventResult.h>
#include <com/talvane/quillet/managers/AndroidBTProxyManager.h>
#include <com/talvane/quillet/managers/AndroidNetProxyManager.h>
#include <com/talvane/quillet/managers/BasicUtilsManager.h>
#include <com/talvane/quillet/managers/IAndroidBTGattCallback.h>
#include <com/talvane/quillet/managers/ManagerBase.h>
#include <com/talvane/quillet/managers/SimProxyManager.h>

namespace {

using android::bluetooth::BluetoothDevice;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattService;
using android::bluetooth::BluetoothUuid;
using android::bluetooth::le::ScanResult;
using android::bluetooth::le::ScanSettings;
using android::os::ParcelUuid;
using com::talvane::quillet::interfaces::SimProxyEvent;
using com::talvane::quillet::interfaces::SimProxyEventResult;
using com::talvane::quillet::managers::AndroidBTProxyManager;
using com::talvane::quillet::managers::AndroidNetProxyManager;
using com::talvane::quillet::managers::BasicUtilsManager;
using com::talvane::quillet::managers::IAndroidBTGattCallback;
using com::talvane::quillet::managers::ManagerBase;
using com::talvane::quillet::managers::SimProxyManager;
using namespace std::chrono_literals;

// Bounds one wait, not the whole run: the connect, discover, read, disconnect and event steps each
// get up to three seconds of their own.
constexpr std::chrono::milliseconds kCallbackTimeout = 3s;
// Stored in milliseconds, so count() gives 1000 and the messages below can print it with an "ms"
// unit.
constexpr std::chrono::milliseconds kScanWindow = 1s;
// initialize() waits in five-second steps; 0 allows one step, for services still starting.
constexpr int kInitializeTimeoutSeconds = 0;

// The platform's values for the scan settings and the GATT client.
constexpr int kScanModeLowLatency = 2;
constexpr int kCallbackTypeAllMatches = 1;
constexpr int kScanResultTypeFull = 0;
constexpr int kMatchModeAggressive = 1;
constexpr int kMatchNumMaxAdvertisement = 3;
// Picked by this client. startBLEScan and stopBLEScan must be given the same number, or the stop
// would not refer to the scan that was started.
constexpr int kScanId = 1;
constexpr int kTransportLe = 2;
constexpr int kGattSuccess = 0;
constexpr int kStateDisconnected = 0;
constexpr int kStateConnected = 2;

// Bluetooth assigned numbers in their 16-bit short form. uuid16() expands them to full UUIDs
// before anything is compared with them.
constexpr uint16_t kBatteryService = 0x180F;
constexpr uint16_t kBatteryLevel = 0x2A19;

// The bytes go in low byte first, the order Bluetooth uses on the air: 0x180F is passed as {0x0F,
// 0x18}.
ParcelUuid uuid16(uint16_t value) {
    return BluetoothUuid::parseUuidFrom(
            {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

// Assigned numbers print in their short form, anything else in full.
std::string uuidText(const ParcelUuid& uuid) {
    const ParcelUuid& base = BluetoothUuid::BASE_UUID;
    // Unsigned copies, so that the mask and the right shift below work on plain bits without sign
    // extension.
    uint64_t most = static_cast<uint64_t>(uuid.getMostSignificantBits());
    uint64_t baseMost = static_cast<uint64_t>(base.getMostSignificantBits());
    // The mask blanks bits 32 to 47, where a 16-bit number sits in a UUID built on the base. For
    // 0x180F the upper half is 0x0000180F00001000; masked, it is 0x0000000000001000, the base's
    // own upper half. A 32-bit number with its top 16 bits in use keeps them through the mask,
    // fails the test and prints in full.
    if (uuid.getLeastSignificantBits() == base.getLeastSignificantBits() &&
        (most & 0xFFFF0000FFFFFFFFULL) == baseMost) {
        char text[8];
        // Moves the number down to the lowest 16 bits: 0x0000180F00001000 gives "180F". Four
        // digits and the terminator fit in the buffer.
        std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned>((most >> 32) & 0xFFFF));
        return text;
    }
    return uuid.toString();
}

// The records hold their UUIDs by pointer, which may be null; "?" keeps such an entry printable
// and matches no real UUID text.
std::string uuidText(const std::shared_ptr<ParcelUuid>& uuid) {
    return uuid != nullptr ? uuidText(*uuid) : std::string("?");
}

// Two upper-case digits per byte without separators, so {0x01, 0xAB} becomes "01AB". No bytes at
// all become "(empty)", which keeps an error message readable.
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char part[4];
    for (uint8_t byte : bytes) {
        std::snprintf(part, sizeof(part), "%02X", byte);
        text += part;
    }
    return text.empty() ? "(empty)" : text;
}

std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        // Whether a separator is due is judged by the text so far, not by an index. That works
        // because the callers here pass parts that are never empty.
        text += text.empty() ? "" : separator;
        text += part;
    }
    return text;
}

// The latest value a binder pool thread delivered, for the main thread to wait on.
template <typename T>
class Mailbox {
public:
    // Overwrites what was there: this is a single slot, not a queue. A value put before anybody
    // waits is kept, so an event that beats the main thread to waitFor() is not lost.
    void put(T value) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mValue = std::move(value);
        }
        // Notifying after the lock is released spares the woken thread from blocking at once on a
        // mutex this thread still holds.
        mChanged.notify_all();
    }

    // The value once accept() takes it, or nothing when the time runs out first.
    std::optional<T> waitFor(
            std::chrono::milliseconds timeout,
            const std::function<bool(const T&)>& accept = [](const T&) { return true; }) {
        std::unique_lock<std::mutex> lock(mLock);
        // The condition is tested before the first sleep, so a fitting value that is already there
        // returns immediately. A value that accept() rejects keeps the wait going until the next
        // put() or the deadline. accept() runs with mLock held, so it must not call back into the
        // same mailbox.
        if (!mChanged.wait_for(lock, timeout,
                               [&] { return mValue.has_value() && accept(*mValue); })) {
            return std::nullopt;
        }
        // Returns a copy and leaves the value in place, so a later wait sees it again. Waits on a
        // mailbox used more than once therefore need an accept() that tells the new event from the
        // old one.
        return mValue;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::optional<T> mValue;
};

// What the scan heard, filled on binder pool threads. Shared with the scan callbacks, which the
// service may still call after the scan was stopped.
struct ScanReport {
    struct Device {
        std::string name;
        int rssi = 0;
        std::vector<ParcelUuid> serviceUuids;
    };

    // The address is the key, so a result without a device is dropped. A device heard several
    // times stays one entry, and its latest result replaces the earlier one as a whole.
    void add(const ScanResult& result) {
        if (result.getDevice() == nullptr) {
            return;
        }
        Device device;
        device.rssi = result.getRssi();
        // Without a scan record the device is still listed, with an empty name, but it has no
        // service UUIDs and so cannot be chosen for the connection.
        if (result.getScanRecord() != nullptr) {
            device.name = result.getScanRecord()->deviceName;
            device.serviceUuids = result.getScanRecord()->serviceUuids;
        }
        // Taken after the entry is built, which keeps the locked part down to the map update.
        std::lock_guard<std::mutex> guard(lock);
        devices[result.getDevice()->address] = std::move(device);
    }

    void fail(int error) {
        {
            std::lock_guard<std::mutex> guard(lock);
            failure = error;
        }
        // Ends the scan window early. add() has no such call, because hearing a device does not
        // shorten the window.
        changed.notify_all();
    }

    // Guards devices and failure, which binder threads write while the main thread waits and
    // reads.
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, Device> devices; // by address
    std::optional<int> failure;
};

// Kept together so that a waiter gets the status and the state of the same event, never a mix of
// two.
struct ConnectionState {
    int status;
    int newState;
};

// An owned copy of one read. The UUID is held as text, in the form uuidText() gives it.
struct CharacteristicRead {
    std::string uuid;
    std::vector<uint8_t> value;
    int status;
};

// The GATT events of one connection. The records handed in live only for the call, so what is
// needed later is copied out.
class GattClient : public IAndroidBTGattCallback {
public:
    void onConnectionStateChange(int status, int newState) override {
        connectionState.put({status, newState});
    }
    void onServicesDiscovered(int status) override { servicesDiscovered.put(status); }
    void onCharacteristicRead(const BluetoothGattCharacteristic& characteristic,
                              int status) override {
        // A missing value is stored as no bytes, which readBatteryLevel() then reports through its
        // size check.
        characteristicRead.put(CharacteristicRead{
                uuidText(characteristic.uuid),
                characteristic.value != nullptr ? characteristic.value->getBytes()
                                                : std::vector<uint8_t>(),
                status});
    }
    // This client does not write, subscribe or use descriptors, so these events are dropped.
    void onCharacteristicWrite(const BluetoothGattCharacteristic&, int) override {}
    void onCharacteristicChanged(const BluetoothGattCharacteristic&) override {}
    void onDescriptorRead(const BluetoothGattDescriptor&, int) override {}
    void onDescriptorWrite(const BluetoothGattDescriptor&, int) override {}

    // Filled by the callbacks above on binder threads; the steps wait on them directly from the
    // main thread.
    Mailbox<ConnectionState> connectionState;
    Mailbox<int> servicesDiscovered;
    Mailbox<CharacteristicRead> characteristicRead;
};

// What one step hands to the next.
struct Session {
    ~Session() {
        // A step that failed after connecting would otherwise leave the connection open in the
        // service.
        if (connId >= 0) {
            // Best effort: the results are ignored and no disconnected event is awaited, since the
            // run is already ending.
            AndroidBTProxyManager::getManager().disconnect(connId);
            AndroidBTProxyManager::getManager().close(connId);
        }
    }

    // Empty until scanForDevices() has picked a device; connectGatt() takes its target from here.
    std::string deviceAddress;
    // Exists before any connection is requested, so the mailboxes are ready for the first event.
    // Shared because connectGatt() hands it to the manager as the callback.
    std::shared_ptr<GattClient> gatt = std::make_shared<GattClient>();
    // -1 means there is nothing to close. It is set once a connection request is accepted, even
    // before the connected event, and goes back to -1 in closeGatt().
    int connId = -1;
    // getServices points the characteristics back into this list: it stays put once filled.
    std::vector<BluetoothGattService> services;
};

using StepResult = std::optional<std::string>; // empty when the step worked, else the reason

StepResult acquireServices(Session&) {
    const std::pair<const char*, ManagerBase*> managers[] = {
            {"Bluetooth proxy", &AndroidBTProxyManager::getManager()},
            {"network proxy", &AndroidNetProxyManager::getManager()},
            {"device utilities", &BasicUtilsManager::getManager()},
            {"directive proxy", &SimProxyManager::getManager()},
    };
    std::vector<std::string> names;
    for (const auto& manager : managers) {
        // Zero is success. The first manager that fails ends the step, so the ones after it in the
        // table are not tried.
        if (manager.second->initialize(kInitializeTimeoutSeconds) != 0) {
            return std::string("the ") + manager.first + " service is not available";
        }
        names.push_back(manager.first);
    }
    std::printf("services: %s ready\n", join(names, ", ").c_str());
    return std::nullopt;
}

StepResult readIdentity(Session&) {
    BasicUtilsManager& utils = BasicUtilsManager::getManager();
    std::string name = utils.getDeviceName();
    std::string serial = utils.getDeviceSerialNumber();
    std::string type = utils.getDeviceType();
    // All three are required. The message quotes each of them, so the missing one shows up as "".
    if (name.empty() || serial.empty() || type.empty()) {
        return std::string("name, serial number or device type missing (name=\"") + name +
               "\" serial=\"" + serial + "\" type=\"" + type + "\")";
    }
    std::printf("identity: name=\"%s\" serial=%s type=%s\n", name.c_str(), serial.c_str(),
                type.c_str());
    return std::nullopt;
}

StepResult readLocale(Session&) {
    BasicUtilsManager& utils = BasicUtilsManager::getManager();
    std::string locale = utils.getLocale();
    std::string country = utils.getCountryOfResidence();
    // The locale is required, while an empty country is accepted and printed as "unknown".
    if (locale.empty()) {
        return std::string("no locale");
    }
    std::printf("locale: %s, country of residence %s\n", locale.c_str(),
                country.empty() ? "unknown" : country.c_str());
    return std::nullopt;
}

StepResult readNetwork(Session&) {
    AndroidNetProxyManager& net = AndroidNetProxyManager::getManager();
    std::string address = net.getIPAddress();
    int state = net.getNetworkState();
    // Indexed directly by the state number, so the order must follow the manager's state
    // constants, with UNKNOWN last.
    static const char* const kStateNames[] = {"CONNECTING", "CONNECTED", "DISCONNECTING",
                                              "DISCONNECTED", "UNKNOWN"};
    // UNKNOWN itself fails the step, while the states before it pass as long as there is an
    // address. In the message UNKNOWN still prints by name; a number outside the table prints "?"
    // instead of being used as an index.
    if (address.empty() || state < 0 || state >= AndroidNetProxyManager::UNKNOWN) {
        return std::string("ip=\"") + address + "\" state=" +
               (state >= 0 && state <= AndroidNetProxyManager::UNKNOWN ? kStateNames[state]
                                                                      : "?");
    }
    std::printf("network: ip=%s state=%s\n", address.c_str(), kStateNames[state]);
    return std::nullopt;
}

StepResult scanForDevices(Session& session) {
    AndroidBTProxyManager& bt = AndroidBTProxyManager::getManager();
    // Each callback below captures this pointer by value, so the report lives as long as any of
    // them does, even after this function returned.
    auto report = std::make_shared<ScanReport>();
    ScanSettings settings(kScanModeLowLatency, kCallbackTypeAllMatches, kScanResultTypeFull,
                          0 /* report each result at once */, kMatchModeAggressive,
                          kMatchNumMaxAdvertisement);
    // Results may come in batches or one at a time; both callbacks feed the same add(), so the
    // rest of the step need not care which was used.
    bool started = bt.startBLEScan(
            nullptr, settings,
            [report](const std::vector<ScanResult>& results) {
                for (const ScanResult& result : results) {
                    report->add(result);
                }
            },
            [report](int error) { report->fail(error); },
            [report](int /*callbackType*/, const ScanResult& result) { report->add(result); },
            kScanId);
    if (!started) {
        return std::string("startBLEScan refused");
    }
    {
        // The whole window, unless the scan fails before it ends.
        std::unique_lock<std::mutex> lock(report->lock);
        // Waiting releases the lock, which is what lets add() and fail() in from the binder
        // threads. The return value is not needed, as failure is checked again below.
        report->changed.wait_for(lock, kScanWindow, [&] { return report->failure.has_value(); });
    }
    // Called without holding the report's lock, so a callback that arrives during the stop can
    // still finish. A scan that reported an error is stopped as well.
    bt.stopBLEScan(kScanId);

    // Still needed after the stop, because a late callback may change the map while it is read
    // here.
    std::lock_guard<std::mutex> lock(report->lock);
    if (report->failure) {
        return "scan failed with error " + std::to_string(*report->failure);
    }
    std::vector<std::string> heard;
    for (const auto& entry : report->devices) {
        const ScanReport::Device& device = entry.second;
        heard.push_back(entry.first + " \"" + device.name + "\" " + std::to_string(device.rssi) +
                        " dBm");
        for (const ParcelUuid& uuid : device.serviceUuids) {
            // The map is sorted by address and the first match is kept, so with several battery
            // devices the lowest address wins, not the strongest signal.
            if (session.deviceAddress.empty() && uuid == uuid16(kBatteryService)) {
                session.deviceAddress = entry.first;
            }
        }
    }
    if (heard.empty()) {
        return "no device heard in " + std::to_string(kScanWindow.count()) + " ms";
    }
    // Printed before the battery check, so the list of devices heard is on record even when none
    // of them is suitable.
    std::printf("ble-scan: %zu device(s) in %lld ms: %s\n", heard.size(),
                static_cast<long long>(kScanWindow.count()), join(heard, ", ").c_str());
    if (session.deviceAddress.empty()) {
        return std::string("no device advertises the battery service");
    }
    return std::nullopt;
}

StepResult connectGatt(Session& session) {
    AndroidBTProxyManager& bt = AndroidBTProxyManager::getManager();
    // The id goes into a local first: if the request is refused, session.connId stays -1 and the
    // destructor has nothing to undo.
    int connId = -1;
    if (!bt.connectGatt(std::make_shared<BluetoothDevice>(session.deviceAddress), false,
                        session.gatt, kTransportLe, connId)) {
        return "connectGatt to " + session.deviceAddress + " refused";
    }
    // Stored before the wait, so that a timeout or a bad status below still leaves the connection
    // for ~Session() to close.
    session.connId = connId;
    // Only a connected event ends this wait. If the attempt ends in a disconnected event instead,
    // the step runs to its deadline and reports that no connected event came.
    std::optional<ConnectionState> state = session.gatt->connectionState.waitFor(
            kCallbackTimeout,
            [](const ConnectionState& s) { return s.newState == kStateConnected; });
    if (!state) {
        return std::string("no connected event");
    }
    if (state->status != kGattSuccess) {
        return "connected with status " + std::to_string(state->status);
    }
    std::printf("gatt-connect: %s connected, connId=%d\n", session.deviceAddress.c_str(), connId);
    return std::nullopt;
}

StepResult discoverServices(Session& session) {
    AndroidBTProxyManager& bt = AndroidBTProxyManager::getManager();
    // This call only starts the discovery. Its outcome arrives through onServicesDiscovered(), and
    // the service list is fetched after that event reports success.
    if (!bt.discoverServices(session.connId)) {
        return std::string("discoverServices refused");
    }
    std::optional<int> status = session.gatt->servicesDiscovered.waitFor(kCallbackTimeout);
    if (!status) {
        return std::string("no services-discovered event");
    }
    if (*status != kGattSuccess) {
        return "discovery ended with status " + std::to_string(*status);
    }
    if (!bt.getServices(session.connId, session.services)) {
        return std::string("getServices failed");
    }
    std::vector<std::string> uuids;
    for (const BluetoothGattService& service : session.services) {
        // One entry reads like "180F (1 char.)".
        uuids.push_back(uuidText(service.uuid) + " (" +
                        std::to_string(service.characteristics.size()) + " char.)");
    }
    std::printf("gatt-discover: %zu service(s): %s\n", session.services.size(),
                join(uuids, ", ").c_str());
    return std::nullopt;
}

StepResult readBatteryLevel(Session& session) {
    // Will point into session.services rather than at a copy, so the list must not change while it
    // is in use.
    const BluetoothGattCharacteristic* level = nullptr;
    for (const BluetoothGattService& service : session.services) {
        // The null test has to come first, since the comparison dereferences the pointer.
        if (service.uuid == nullptr || *service.uuid != uuid16(kBatteryService)) {
            continue;
        }
        for (const BluetoothGattCharacteristic& characteristic : service.characteristics) {
            if (characteristic.uuid != nullptr && *characteristic.uuid == uuid16(kBatteryLevel)) {
                // The loops run on after a match, so if the characteristic occurs twice the last
                // one is read.
                level = &characteristic;
            }
        }
    }
    if (level == nullptr) {
        return std::string("the device has no battery level characteristic");
    }
    if (!AndroidBTProxyManager::getManager().readCharacteristic(session.connId, *level)) {
        return std::string("readCharacteristic refused");
    }
    std::optional<CharacteristicRead> read = session.gatt->characteristicRead.waitFor(
            kCallbackTimeout);
    if (!read) {
        return std::string("no characteristic-read event");
    }
    // The callback kept the UUID as text, so the expected one goes through the same uuidText() and
    // both sides read "2A19". A result without a UUID arrives as "?" and fails here.
    if (read->status != kGattSuccess || read->uuid != uuidText(uuid16(kBatteryLevel))) {
        return "read of " + read->uuid + " ended with status " + std::to_string(read->status);
    }
    // The level is a single byte holding a percentage. This check also guarantees that value[0]
    // below exists.
    if (read->value.size() != 1) {
        return "battery level of " + std::to_string(read->value.size()) + " bytes: " +
               hex(read->value);
    }
    // A byte of 0x64 prints as "0x64, 100 %".
    std::printf("gatt-read: battery level (%s/%s) = 0x%s, %u %%\n",
                uuidText(uuid16(kBatteryService)).c_str(), read->uuid.c_str(),
                hex(read->value).c_str(), static_cast<unsigned>(read->value[0]));
    return std::nullopt;
}

StepResult closeGatt(Session& session) {
    AndroidBTProxyManager& bt = AndroidBTProxyManager::getManager();
    // Kept in a local because session.connId is reset before the last message prints the id.
    int connId = session.connId;
    if (!bt.disconnect(connId)) {
        return std::string("disconnect refused");
    }
    // The mailbox may still hold the connected event from connectGatt(), which the condition
    // skips. If the link had already dropped by itself, the stored disconnected event satisfies
    // the wait at once.
    if (!session.gatt->connectionState.waitFor(kCallbackTimeout, [](const ConnectionState& s) {
            return s.newState == kStateDisconnected;
        })) {
        return std::string("no disconnected event");
    }
    bool closed = bt.close(connId);
    // Reset whatever close() returned, so that ~Session() does not disconnect and close the same
    // id a second time.
    session.connId = -1;
    if (!closed) {
        return std::string("close refused");
    }
    std::printf("gatt-close: connId=%d disconnected and closed\n", connId);
    return std::nullopt;
}

StepResult sendEvent(Session&) {
    // The result comes on a binder pool thread, possibly after a timeout here: the mailbox is
    // shared with the callback rather than owned by this frame.
    auto result = std::make_shared<Mailbox<SimProxyEventResult>>();
    SimProxyEvent event("System", "SynchronizeState", "{}", "/v1/events",
                        true /* include the device context */);
    if (!SimProxyManager::getManager().sendEvent(
                event, [result](const SimProxyEventResult& r) { result->put(r); })) {
        return std::string("sendEvent refused");
    }
    // Any result passes this step: its code and retryable flag are printed, not judged.
    std::optional<SimProxyEventResult> outcome = result->waitFor(kCallbackTimeout);
    if (!outcome) {
        return std::string("no result for the event");
    }
    std::printf("event: %s.%s sent, result code=%d retryable=%s\n", event.getNamespace().c_str(),
                event.getName().c_str(), static_cast<int>(outcome->getCode()),
                outcome->isRetryable() ? "yes" : "no");
    return std::nullopt;
}

// A plain function pointer is enough, as whatever a step needs from an earlier one travels in the
// Session.
struct Step {
    const char* name;
    StepResult (*run)(Session&);
};

// The order matters: the managers are initialized first, the scan supplies the address for
// connecting, discovery fills the list the read searches, and closing comes after the read.
constexpr Step kSteps[] = {
        {"services", acquireServices},
        {"identity", readIdentity},
        {"locale", readLocale},
        {"network", readNetwork},
        {"ble-scan", scanForDevices},
        {"gatt-connect", connectGatt},
        {"gatt-discover", discoverServices},
        {"gatt-read", readBatteryLevel},
        {"gatt-close", closeGatt},
        {"event", sendEvent},
};

} // namespace

// Exit code 2 means wrong usage, which keeps it apart from the 1 of a failed step.
int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    // The narrative goes to a file or a pipe in the demo; keep it in step with the log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Scan results, GATT events and event results arrive as incoming binder calls, which only
    // pool threads serve.
    android::ProcessState::self()->startThreadPool();

    // Lives until main returns, so leaving the loop on a failed step also runs the destructor that
    // closes an open connection.
    Session session;
    for (const Step& step : kSteps) {
        StepResult failure = step.run(session);
        if (failure) {
            std::fprintf(stderr, "quillet_client: step %s failed: %s\n", step.name,
                         failure->c_str());
            return 1;
        }
    }
    // The count is computed from the table, so adding a step needs no change here.
    std::printf("quillet_client: all %zu steps worked\n", sizeof(kSteps) / sizeof(kSteps[0]));
    return 0;
}
