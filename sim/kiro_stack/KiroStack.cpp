// A deterministic stand-in for the accessory protocol stack: every table entry records its call
// and answers what the test scripted; callbacks run only when a test asks, on the one callback
// thread the stack owns.
#include <kiro_sim/KiroSim.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kiro {
namespace sim {
namespace {

using Bytes = std::vector<uint8_t>;

// The stack's general failure result, for calls it refuses.
constexpr zelKIRO_status_t kFailure = 1;

// Each table serves only once its own init took a callback set.
enum Table { kStackTable, kCustomTable, kDiscoveryTable, kTransportTable, kCorvelTable,
             kFirmwareTable, kBulkClientTable, kBulkServerTable, kTableCount };

struct State {
    std::mutex lock;
    std::vector<Call> calls;
    std::map<std::string, int> results;
    uint8_t clientId = 1;
    uint8_t tag = 1;
    size_t firstArrayLength = 0;
    std::vector<zelKIRO_device_t> devices;
    std::map<std::string, uint16_t> handles;
    Callbacks callbacks{};
    bool initialised[kTableCount] = {};
    // The ids registerClient handed out and unregisterClient has not taken back.
    std::set<uint8_t> clients;

    // The callback thread and its queue of work.
    std::thread thread;
    std::thread::id threadId;
    bool running = false;
    bool stopping = false;
    std::deque<std::function<void()>> queue;
    std::condition_variable queueChanged;
};

// With KIRO_SIM_DEVICE_HANDLES set (handles separated by commas, e.g. "0x0101,7") the stack
// starts out knowing a device for each handle, as a stack with paired accessories does, so a
// caller outside the tests has a handle it may name.
void addDevicesFromEnvironmentLocked(State& s) {
    const char* list = std::getenv("KIRO_SIM_DEVICE_HANDLES");
    if (list == nullptr) return;
    for (const char* p = list; *p != '\0';) {
        char* end = nullptr;
        const unsigned long handle = std::strtoul(p, &end, 0);
        if (end == p) break;  // not a number: ignore the rest
        if (handle != 0 && handle <= UINT16_MAX) {
            zelKIRO_device_t device;
            std::memset(&device, 0, sizeof device);
            device.handle = static_cast<uint16_t>(handle);
            s.devices.push_back(device);
        }
        p = *end == ',' ? end + 1 : end;
    }
}

// Never destroyed: the callback thread may still be parked on the queue when the process exits.
State& state() {
    static State* s = [] {
        State* fresh = new State;
        addDevicesFromEnvironmentLocked(*fresh);
        return fresh;
    }();
    return *s;
}

std::optional<Bytes> copyOf(const void* p, size_t n) {
    if (p == nullptr) return std::nullopt;
    const auto* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

void record(Call call) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back(std::move(call));
}

Call makeCall(const char* entry, std::vector<int64_t> args) {
    Call c;
    c.entry = entry;
    c.args = std::move(args);
    return c;
}

// An init takes a callback set and 0, as the stack's contract says. Anything else is refused
// with 1 and keeps no callbacks, so a caller that botches its init hears nothing later either.
template <typename Set>
zelKIRO_status_t acceptInit(const Set* callbacks, int zero, Set Callbacks::*slot, Table table) {
    if (callbacks == nullptr || zero != 0) return kFailure;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.callbacks.*slot = *callbacks;
    s.initialised[table] = true;
    return 0;
}

bool knownHandleLocked(const State& s, uint16_t handle) {
    if (handle == 0) return false;  // 0 is "no device" wherever a handle is answered
    for (const auto& d : s.devices)
        if (d.handle == handle) return true;
    for (const auto& h : s.handles)
        if (h.second == handle) return true;
    return false;
}

// What a real stack refuses whatever the test scripted: a call on a table not yet initialised,
// a client id it never handed out (or took back), a device handle it does not know.
constexpr int kNoClient = -1;
constexpr int kNoHandle = -1;
bool refused(Table table, int clientId = kNoClient, int handle = kNoHandle) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialised[table]) return true;
    if (clientId != kNoClient && s.clients.count(static_cast<uint8_t>(clientId)) == 0) return true;
    if (handle != kNoHandle && !knownHandleLocked(s, static_cast<uint16_t>(handle))) return true;
    return false;
}

std::optional<int> scripted(const std::string& entry) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.results.find(entry);
    if (it == s.results.end()) return std::nullopt;
    return it->second;
}

int resultOf(const std::string& entry, int fallback = 0) {
    return scripted(entry).value_or(fallback);
}

// Records a call and returns the entry's scripted result (0 by default), unless the stack
// refuses it.
int simple(const char* entry, std::vector<int64_t> args, Table table, int clientId = kNoClient,
           int handle = kNoHandle) {
    record(makeCall(entry, std::move(args)));
    if (refused(table, clientId, handle)) return kFailure;
    return resultOf(entry);
}

void callbackLoop() {
    State& s = state();
    void (*threadEvent)(void*, int) = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        threadEvent = s.callbacks.stack.thread_event_cb;
    }
    if (threadEvent) threadEvent(nullptr, ZELKIRO_THREAD_EVENT_STARTED);
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> guard(s.lock);
            s.queueChanged.wait(guard, [&] { return !s.queue.empty() || s.stopping; });
            if (s.queue.empty()) break;
            work = std::move(s.queue.front());
            s.queue.pop_front();
        }
        work();
    }
    {
        std::lock_guard<std::mutex> guard(s.lock);
        threadEvent = s.callbacks.stack.thread_event_cb;
    }
    if (threadEvent) threadEvent(nullptr, ZELKIRO_THREAD_EVENT_ENDED);
}

void startCallbackThread() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.running) return;
    s.running = true;
    s.stopping = false;
    s.thread = std::thread(callbackLoop);
    s.threadId = s.thread.get_id();
}

// ---- stack table ----

zelKIRO_status_t stackInit(const zelKIRO_stackCallbacks_t* callbacks, int zero) {
    record(makeCall("stack.init", {zero}));
    if (acceptInit(callbacks, zero, &Callbacks::stack, kStackTable) != 0) return kFailure;
    startCallbackThread();
    return resultOf("stack.init");
}

int getKnownDeviceCount() {
    record(makeCall("stack.getKnownDeviceCount", {}));
    if (refused(kStackTable)) return 0;  // an uninitialised stack knows no device
    State& s = state();
    int count;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        count = static_cast<int>(s.devices.size());
    }
    return resultOf("stack.getKnownDeviceCount", count);
}

int getKnownDevices(zelKIRO_device_t* devices, int capacity) {
    record(makeCall("stack.getKnownDevices", {capacity}));
    if (refused(kStackTable)) return 0;
    State& s = state();
    int filled = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (const auto& d : s.devices) {
            if (devices == nullptr || filled >= capacity) break;
            devices[filled++] = d;
        }
    }
    return resultOf("stack.getKnownDevices", filled);
}

zelKIRO_status_t getDevice(uint16_t handle, zelKIRO_device_t* device) {
    record(makeCall("stack.getDevice", {handle}));
    if (refused(kStackTable)) return kFailure;
    State& s = state();
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (const auto& d : s.devices) {
            if (d.handle != handle) continue;
            if (device != nullptr) *device = d;
            found = true;
            break;
        }
    }
    return resultOf("stack.getDevice", found ? 0 : 1);
}

zelKIRO_status_t registerClient(uint8_t* clientId) {
    record(makeCall("stack.registerClient", {}));
    if (refused(kStackTable) || clientId == nullptr) return kFailure;
    int status = resultOf("stack.registerClient");
    if (status == 0) {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        *clientId = s.clientId;
        if (s.clientId != ZELKIRO_CLIENT_ID_NONE) s.clients.insert(s.clientId);
    }
    return status;
}

zelKIRO_status_t unregisterClient(uint8_t clientId) {
    int status = simple("stack.unregisterClient", {clientId}, kStackTable, clientId);
    if (status == 0) {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        s.clients.erase(clientId);
    }
    return status;
}

int connectDevice(uint8_t clientId, uint16_t handle) {
    return simple("stack.connect", {clientId, handle}, kStackTable, clientId, handle);
}

int disconnectDevice(uint8_t clientId, uint16_t handle) {
    return simple("stack.disconnect", {clientId, handle}, kStackTable, clientId, handle);
}

// Hands out the scripted tag when the send succeeds.
int withTag(const std::string& entry, uint8_t* tag) {
    int status = resultOf(entry);
    if (status == 0 && tag != nullptr) {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        *tag = s.tag;
    }
    return status;
}

// With KIRO_SIM_ECHO_SENDS set in the environment the stack behaves like one whose link
// delivers every block: each accepted write is confirmed with data_sent on the callback thread,
// as a real stack reports it later from its own thread. Tests leave it unset and fire callbacks
// themselves.
void confirmSend(uint8_t clientId, uint16_t handle, uint8_t tag) {
    static const bool echo = std::getenv("KIRO_SIM_ECHO_SENDS") != nullptr;
    if (!echo) return;
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running || s.stopping) return;
        s.queue.emplace_back([clientId, handle, tag] {
            auto sent = callbacks().stack.data_sent_cb;
            if (sent != nullptr) sent(nullptr, clientId, handle, 0, tag);
        });
    }
    s.queueChanged.notify_all();
}

zelKIRO_status_t writeData(uint8_t clientId, const zelKIRO_data_t* data, uint8_t* tag) {
    Call c = makeCall("stack.writeData", {clientId});
    c.record = copyOf(data, sizeof *data);
    if (data != nullptr) c.data = copyOf(data->bytes, data->length);
    record(std::move(c));
    if (data == nullptr || refused(kStackTable, clientId, data->handle)) return kFailure;
    int status = withTag("stack.writeData", tag);
    if (status == 0 && data != nullptr && tag != nullptr) confirmSend(clientId, data->handle, *tag);
    return status;
}

int deviceAvailable(uint8_t value, const uint8_t* first, uint16_t secondLength,
                    const uint8_t* second) {
    Call c = makeCall("stack.deviceAvailable", {value, secondLength});
    size_t firstLength;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        firstLength = s.firstArrayLength;
    }
    c.data = copyOf(first, firstLength);
    c.data2 = copyOf(second, secondLength);
    record(std::move(c));
    if (refused(kStackTable)) return kFailure;
    return resultOf("stack.deviceAvailable");
}

const zelKIRO_stackInterface_t kStack = {
    stackInit,     nullptr,        getKnownDeviceCount, getKnownDevices,
    getDevice,     registerClient, unregisterClient,    connectDevice,
    disconnectDevice, writeData,   deviceAvailable,
};

// ---- custom-command table ----

zelKIRO_status_t customInit(const zelKIRO_customCallbacks_t* callbacks, int zero) {
    record(makeCall("custom.init", {zero}));
    return acceptInit(callbacks, zero, &Callbacks::custom, kCustomTable);
}

zelKIRO_status_t subscribe(uint8_t clientId, uint16_t type) {
    return simple("custom.subscribe", {clientId, type}, kCustomTable, clientId);
}

zelKIRO_status_t unsubscribe(uint8_t clientId, uint16_t type) {
    return simple("custom.unsubscribe", {clientId, type}, kCustomTable, clientId);
}

zelKIRO_status_t customSend(uint8_t clientId, uint16_t handle, uint16_t type, uint8_t length,
                            const uint8_t* bytes, uint8_t flag, uint8_t* tag) {
    Call c = makeCall("custom.send", {clientId, handle, type, length, flag});
    c.data = copyOf(bytes, length);
    record(std::move(c));
    if (refused(kCustomTable, clientId, handle)) return kFailure;
    return withTag("custom.send", tag);
}

const zelKIRO_customCommandInterface_t kCustom = {customInit, subscribe, unsubscribe, customSend};

// ---- discovery table ----

zelKIRO_status_t discoveryInit(const zelKIRO_discoveryCallbacks_t* callbacks, int zero) {
    record(makeCall("discovery.init", {zero}));
    return acceptInit(callbacks, zero, &Callbacks::discovery, kDiscoveryTable);
}

int startDiscovery(uint8_t clientId, uint8_t count, const zelKIRO_discoveryFilter_t* filters) {
    Call c = makeCall("discovery.startDiscovery", {clientId, count});
    c.data = copyOf(filters, count * sizeof(zelKIRO_discoveryFilter_t));
    record(std::move(c));
    if (refused(kDiscoveryTable, clientId)) return kFailure;
    return resultOf("discovery.startDiscovery");
}

int stopDiscovery(uint8_t clientId) {
    return simple("discovery.stopDiscovery", {clientId}, kDiscoveryTable, clientId);
}

uint16_t getDeviceHandle(const char* address) {
    Call c = makeCall("discovery.getDeviceHandle", {});
    if (address != nullptr) c.text = std::string(address);
    record(c);
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (address == nullptr || !s.initialised[kDiscoveryTable]) return 0;
    auto it = s.handles.find(address);
    return it == s.handles.end() ? 0 : it->second;
}

const zelKIRO_discoveryInterface_t kDiscovery = {discoveryInit, startDiscovery, stopDiscovery,
                                                 getDeviceHandle};

// ---- transport table ----

constexpr size_t kAddressLength = ZELKIRO_ADDRESS_LEN;

zelKIRO_status_t transportInit(int transport, const zelKIRO_transportCallbacks_t* callbacks,
                               int zero) {
    record(makeCall("transport.init", {transport, zero}));
    return acceptInit(callbacks, zero, &Callbacks::transport, kTransportTable);
}

zelKIRO_status_t adapterStateChanged(int transport, uint8_t enabled) {
    return simple("transport.adapterStateChanged", {transport, enabled}, kTransportTable);
}

int withAddress(const char* entry, std::vector<int64_t> args, const uint8_t* address,
                const uint8_t* bytes = nullptr, size_t length = 0) {
    Call c = makeCall(entry, std::move(args));
    c.data = copyOf(address, kAddressLength);
    c.data2 = copyOf(bytes, length);
    record(std::move(c));
    if (refused(kTransportTable)) return kFailure;
    return resultOf(entry);
}

zelKIRO_status_t bondStateChanged(int transport, const uint8_t* address, uint8_t bonded) {
    return withAddress("transport.bondStateChanged", {transport, bonded}, address);
}

zelKIRO_status_t connectionStateChanged(int transport, const uint8_t* address,
                                        uint8_t connected, int value) {
    return withAddress("transport.connectionStateChanged", {transport, connected, value},
                       address);
}

zelKIRO_status_t dataReceived(int transport, const uint8_t* address, uint16_t length,
                              const uint8_t* data) {
    return withAddress("transport.dataReceived", {transport, length}, address, data, length);
}

zelKIRO_status_t dataWriteComplete(int transport, const uint8_t* address, uint8_t success) {
    return withAddress("transport.dataWriteComplete", {transport, success}, address);
}

zelKIRO_status_t mtuChanged(int transport, const uint8_t* address, uint16_t mtu) {
    return withAddress("transport.mtuChanged", {transport, mtu}, address);
}

zelKIRO_status_t deviceFound(int transport, const uint8_t* address, uint16_t length,
                             const uint8_t* scanData, int16_t rssi) {
    return withAddress("transport.deviceFound", {transport, length, rssi}, address, scanData,
                       length);
}

zelKIRO_status_t congested(int transport, const uint8_t* address, uint8_t isCongested) {
    return withAddress("transport.congested", {transport, isCongested}, address);
}

const zelKIRO_transportInterface_t kTransport = {
    transportInit,     adapterStateChanged, bondStateChanged, connectionStateChanged,
    dataReceived,      dataWriteComplete,   mtuChanged,       deviceFound,
    nullptr,           congested,
};

// ---- Corvel table ----

zelKIRO_status_t corvelInit(const zelKIRO_corvelCallbacks_t* callbacks, int zero) {
    record(makeCall("corvel.init", {zero}));
    return acceptInit(callbacks, zero, &Callbacks::corvel, kCorvelTable);
}

int corvelSend(uint8_t clientId, uint16_t handle, const zelKIRO_corvelMsg_t* message) {
    Call c = makeCall("corvel.send", {clientId, handle});
    c.record = copyOf(message, sizeof *message);
    record(std::move(c));
    if (refused(kCorvelTable, clientId, handle)) return kFailure;
    return resultOf("corvel.send");
}

const zelKIRO_corvelInterface_t kCorvel = {corvelInit, corvelSend};

// ---- firmware server table ----

zelKIRO_status_t firmwareInit(const zelKIRO_firmwareCallbacks_t* callbacks, int zero) {
    record(makeCall("firmware.init", {zero}));
    return acceptInit(callbacks, zero, &Callbacks::firmware, kFirmwareTable);
}

int getFirmwareInformation(uint8_t clientId, uint16_t handle) {
    return simple("firmware.getFirmwareInformation", {clientId, handle}, kFirmwareTable, clientId,
                  handle);
}

int startComponentUpdate(uint8_t clientId, uint16_t handle,
                         const zelKIRO_componentUpdate_t* update) {
    Call c = makeCall("firmware.startComponentUpdate", {clientId, handle});
    c.record = copyOf(update, sizeof *update);
    record(std::move(c));
    if (refused(kFirmwareTable, clientId, handle)) return kFailure;
    return resultOf("firmware.startComponentUpdate");
}

void updateComponent(uint8_t clientId, uint16_t handle, const zelKIRO_componentUpdate_t* update,
                     int* result) {
    Call c = makeCall("firmware.updateComponent",
                      {clientId, handle, result != nullptr ? *result : INT64_MIN});
    c.record = copyOf(update, sizeof *update);
    if (update != nullptr) c.data = copyOf(update->data, update->version16OrLength);
    record(std::move(c));
    if (result == nullptr) return;
    if (refused(kFirmwareTable, clientId, handle)) {
        *result = kFailure;  // the entry answers only through the caller's result
        return;
    }
    if (auto value = scripted("firmware.updateComponent")) *result = *value;
}

std::optional<Bytes> copyOfInfo(const zelKIRO_firmwareInfo_t* info) {
    if (info == nullptr) return std::nullopt;
    return copyOf(info, ZELKIRO_FIRMWARE_INFO_SIZE(info->componentCount));
}

int commitFirmware(uint8_t clientId, uint16_t handle, const zelKIRO_firmwareInfo_t* info,
                   uint8_t flag) {
    Call c = makeCall("firmware.commitFirmware", {clientId, handle, flag});
    c.record = copyOfInfo(info);
    record(std::move(c));
    if (refused(kFirmwareTable, clientId, handle)) return kFailure;
    return resultOf("firmware.commitFirmware");
}

int getFirmwarePreference(uint8_t clientId, uint16_t handle, const zelKIRO_firmwareInfo_t* info,
                          const zelKIRO_firmwareMetadata_t* metadata) {
    Call c = makeCall("firmware.getFirmwarePreference", {clientId, handle});
    c.record = copyOfInfo(info);
    c.data = copyOf(metadata, sizeof *metadata);
    record(std::move(c));
    if (refused(kFirmwareTable, clientId, handle)) return kFailure;
    return resultOf("firmware.getFirmwarePreference");
}

const zelKIRO_firmwareServerInterface_t kFirmware = {
    firmwareInit,   getFirmwareInformation, startComponentUpdate,
    updateComponent, commitFirmware,        getFirmwarePreference,
};

// ---- bulk-data tables ----

zelKIRO_status_t bulkClientInit(const zelKIRO_bulkClientCallbacks_t* callbacks, int zero) {
    record(makeCall("bulkClient.init", {zero}));
    return acceptInit(callbacks, zero, &Callbacks::bulkClient, kBulkClientTable);
}

int getBulkDataManifest(uint8_t clientId, uint16_t handle, int value,
                        const zelKIRO_bulkOptions_t* options) {
    Call c = makeCall("bulkClient.getBulkDataManifest", {clientId, handle, value});
    c.record = copyOf(options, sizeof *options);
    record(std::move(c));
    if (refused(kBulkClientTable, clientId, handle)) return kFailure;
    return resultOf("bulkClient.getBulkDataManifest");
}

int requestBulkData(uint8_t clientId, uint16_t handle, const zelKIRO_bulkDataId_t* id, int value,
                    uint8_t flag) {
    Call c = makeCall("bulkClient.requestBulkData", {clientId, handle, value, flag});
    c.record = copyOf(id, sizeof *id);
    record(std::move(c));
    if (refused(kBulkClientTable, clientId, handle)) return kFailure;
    return resultOf("bulkClient.requestBulkData");
}

int notifyBulkDataCompleted(uint8_t clientId, uint16_t handle, const zelKIRO_bulkDataId_t* id,
                            const zelKIRO_bulkChecksum_t* checksum) {
    Call c = makeCall("bulkClient.notifyBulkDataCompleted", {clientId, handle});
    c.record = copyOf(id, sizeof *id);
    c.data = copyOf(checksum, sizeof *checksum);
    record(std::move(c));
    if (refused(kBulkClientTable, clientId, handle)) return kFailure;
    return resultOf("bulkClient.notifyBulkDataCompleted");
}

int stopBulkDataTransfer(uint8_t clientId, uint16_t handle) {
    return simple("bulkClient.stopBulkDataTransfer", {clientId, handle}, kBulkClientTable, clientId,
                  handle);
}

const zelKIRO_bulkDataClientInterface_t kBulkClient = {
    bulkClientInit, getBulkDataManifest, requestBulkData, notifyBulkDataCompleted,
    stopBulkDataTransfer,
};

zelKIRO_status_t bulkServerInit(const zelKIRO_bulkServerCallbacks_t* callbacks, int zero) {
    record(makeCall("bulkServer.init", {zero}));
    return acceptInit(callbacks, zero, &Callbacks::bulkServer, kBulkServerTable);
}

int addBulkDataManifest(uint8_t clientId, const zelKIRO_bulkDataId_t* id,
                        const zelKIRO_bulkCategoryData_t* categoryData) {
    Call c = makeCall("bulkServer.addBulkDataManifest", {clientId});
    c.record = copyOf(id, sizeof *id);
    c.data = copyOf(categoryData, sizeof *categoryData);
    record(std::move(c));
    if (refused(kBulkServerTable, clientId)) return kFailure;
    return resultOf("bulkServer.addBulkDataManifest");
}

int removeBulkDataManifest(uint8_t clientId, const zelKIRO_bulkDataId_t* id) {
    Call c = makeCall("bulkServer.removeBulkDataManifest", {clientId});
    c.record = copyOf(id, sizeof *id);
    record(std::move(c));
    if (refused(kBulkServerTable, clientId)) return kFailure;
    return resultOf("bulkServer.removeBulkDataManifest");
}

int startBulkDataTransfer(uint8_t clientId, uint16_t handle, const zelKIRO_bulkDataId_t* id,
                          int value1, int value2, const zelKIRO_bulkMetadata_t* metadata) {
    Call c = makeCall("bulkServer.startBulkDataTransfer", {clientId, handle, value1, value2});
    c.record = copyOf(id, sizeof *id);
    c.data = copyOf(metadata, sizeof *metadata);
    record(std::move(c));
    if (refused(kBulkServerTable, clientId, handle)) return kFailure;
    return resultOf("bulkServer.startBulkDataTransfer");
}

int sendBulkDataBlock(uint16_t value, uint32_t length, const uint8_t* bytes) {
    Call c = makeCall("bulkServer.sendBulkDataBlock", {value, length});
    c.data = copyOf(bytes, length);
    record(std::move(c));
    if (refused(kBulkServerTable)) return kFailure;
    return resultOf("bulkServer.sendBulkDataBlock");
}

int notifyBulkDataAvailable(uint8_t clientId, uint16_t handle, const zelKIRO_bulkDataId_t* id) {
    Call c = makeCall("bulkServer.notifyBulkDataAvailable", {clientId, handle});
    c.record = copyOf(id, sizeof *id);
    record(std::move(c));
    if (refused(kBulkServerTable, clientId, handle)) return kFailure;
    return resultOf("bulkServer.notifyBulkDataAvailable");
}

int sendBulkDataManifest(uint8_t clientId, uint16_t handle, int value, uint8_t count,
                         const zelKIRO_bulkManifest_t* entries) {
    Call c = makeCall("bulkServer.sendBulkDataManifest", {clientId, handle, value, count});
    c.data = copyOf(entries, count * sizeof(zelKIRO_bulkManifest_t));
    record(std::move(c));
    if (refused(kBulkServerTable, clientId, handle)) return kFailure;
    return resultOf("bulkServer.sendBulkDataManifest");
}

const zelKIRO_bulkDataServerInterface_t kBulkServer = {
    bulkServerInit,        addBulkDataManifest,     removeBulkDataManifest,
    startBulkDataTransfer, sendBulkDataBlock,       notifyBulkDataAvailable,
    sendBulkDataManifest,
};

} // namespace

// ---- control API ----

void reset() {
    stopCallbackThread();
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
    s.results.clear();
    s.clientId = 1;
    s.tag = 1;
    s.firstArrayLength = 0;
    s.devices.clear();
    addDevicesFromEnvironmentLocked(s);
    s.handles.clear();
    s.callbacks = Callbacks{};
    std::fill(std::begin(s.initialised), std::end(s.initialised), false);
    s.clients.clear();
}

std::vector<Call> calls() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.calls;
}

std::vector<Call> calls(const std::string& entry) {
    std::vector<Call> out;
    for (auto& c : calls())
        if (c.entry == entry) out.push_back(std::move(c));
    return out;
}

std::optional<Call> lastCall(const std::string& entry) {
    auto matching = calls(entry);
    if (matching.empty()) return std::nullopt;
    return matching.back();
}

void clearCalls() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
}

void setResult(const std::string& entry, int value) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.results[entry] = value;
}

void clearResult(const std::string& entry) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.results.erase(entry);
}

void setClientId(uint8_t id) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.clientId = id;
}

void setTag(uint8_t tag) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.tag = tag;
}

void setDeviceAvailableFirstLength(size_t length) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.firstArrayLength = length;
}

void addDevice(const zelKIRO_device_t& device) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.devices.push_back(device);
}

void removeDevice(uint16_t handle) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto it = s.devices.begin(); it != s.devices.end();)
        it = it->handle == handle ? s.devices.erase(it) : std::next(it);
    for (auto it = s.handles.begin(); it != s.handles.end();)
        it = it->second == handle ? s.handles.erase(it) : std::next(it);
}

void setDeviceHandle(const std::string& address, uint16_t handle) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.handles[address] = handle;
}

Callbacks callbacks() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.callbacks;
}

bool callbackThreadRunning() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.running;
}

bool runOnCallbackThread(const std::function<void()>& fn) {
    State& s = state();
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    bool onCallbackThread;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running || s.stopping) return false;
        // On the callback thread itself, queueing would wait on ourselves.
        onCallbackThread = std::this_thread::get_id() == s.threadId;
        if (!onCallbackThread) s.queue.emplace_back([&task] { task(); });
    }
    if (onCallbackThread) {
        fn();
        return true;
    }
    s.queueChanged.notify_all();
    done.get();
    return true;
}

void runOnOtherThread(const std::function<void()>& fn) {
    std::thread(fn).join();
}

void stopCallbackThread() {
    State& s = state();
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running) return;
        s.stopping = true;
        thread = std::move(s.thread);
    }
    s.queueChanged.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    else if (thread.joinable()) thread.detach();
    std::lock_guard<std::mutex> guard(s.lock);
    s.running = false;
    s.stopping = false;
    s.threadId = std::thread::id();
}

} // namespace sim
} // namespace kiro

extern "C" {

const zelKIRO_stackInterface_t* zelKIRO_getStackInterfaces(void) {
    return &kiro::sim::kStack;
}
const zelKIRO_customCommandInterface_t* zelKIRO_getCustomCommandInterfaces(void) {
    return &kiro::sim::kCustom;
}
const zelKIRO_discoveryInterface_t* zelKIRO_getDiscoveryInterfaces(void) {
    return &kiro::sim::kDiscovery;
}
const zelKIRO_transportInterface_t* zelKIRO_getTransportInterfaces(void) {
    return &kiro::sim::kTransport;
}
const zelKIRO_corvelInterface_t* zelKIRO_getCorvelInterfaces(void) {
    return &kiro::sim::kCorvel;
}
const zelKIRO_firmwareServerInterface_t* zelKIRO_getFirmwareServerInterfaces(void) {
    return &kiro::sim::kFirmware;
}
const zelKIRO_bulkDataClientInterface_t* zelKIRO_getBulkDataClientInterfaces(void) {
    return &kiro::sim::kBulkClient;
}
const zelKIRO_bulkDataServerInterface_t* zelKIRO_getBulkDataServerInterfaces(void) {
    return &kiro::sim::kBulkServer;
}

} // extern "C"
