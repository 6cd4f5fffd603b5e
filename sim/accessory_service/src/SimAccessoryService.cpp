/*
 * Simulates the accessory service behind its binder interface, from accessories, manifests and
 * discoveries given in a config. A request method first goes through enter, which journals the
 * call and may answer with a scripted failure; the rest runs under mLock, reads or changes the
 * state and queues callbacks. One worker thread sends those callbacks in order, guarded by
 * mQueueLock, except that writeData may send its confirmation without the worker. Where both locks
 * are needed, mLock is taken first. Methods ending in Locked expect the caller to hold mLock.
 */
#include <kiro_sim/SimAccessoryService.h>

#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <binder_host/AfterReply.h>
#include <utils/String8.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

using android::sp;
using android::String16;
using android::String8;
using android::binder::Status;
using talvane::talvanekiro::IAccessoryDiscoveryCallback;
using talvane::talvanekiro::IKiroBulkDataClientCallback;
using talvane::talvanekiro::IKiroBulkDataServerCallback;
using talvane::talvanekiro::IKiroCallback;
using talvane::talvanekiro::IKiroDfuCallback;
using talvane::talvanekiro::ITalvaneMobileAccessoryManager;
using Manager = talvane::talvanekiro::TalvaneMobileAccessoryManager;

namespace kiro {
namespace sim {

namespace {

using I = ITalvaneMobileAccessoryManager;

// These overloads build the argument text of journal entries. The int32_t casts in the record
// formatters pick the integer overload explicitly, whatever integer type a getter returns.
std::string fmt(int32_t v) { return std::to_string(v); }
std::string fmt(bool v) { return v ? "true" : "false"; }
std::string fmt(const String16& v) { return "\"" + std::string(String8(v).string()) + "\""; }
std::string fmt(const std::vector<uint8_t>& v) { return SimAccessoryService::describe(v); }
std::string fmt(const Accessory& a) {
    return "Accessory{" + fmt(int32_t(a.getDeviceId())) + "," + fmt(int32_t(a.getProductId())) + "," +
           fmt(a.getAddress()) + "}";
}
std::string fmt(const BulkDataManifest& m) {
    return "Manifest{" + fmt(int32_t(m.getCategory())) + "," + fmt(m.getIdentifier()) + "," +
           fmt(m.getCategorySpecificData()) + "}";
}
std::string fmt(const FirmwareComponent& c) {
    return "Component{" + fmt(int32_t(c.getVersion())) + "," + fmt(c.getName()) + "}";
}
// Elements are rendered by the fmt overload for their type and joined with a comma and a space; an
// empty list gives [].
template <typename T>
std::string fmtList(const std::vector<T>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + fmt(list[i]);
    return out + "]";
}
std::string fmt(const std::vector<BulkDataManifest>& v) { return fmtList(v); }
std::string fmt(const FirmwareInformation& f) {
    return "Firmware{" + fmt(int32_t(f.getVersion())) + "," + fmt(f.getName()) + "," + fmt(f.getLocale()) + "," +
           fmtList(f.getComponents()) + "}";
}
// The iteration order of an unordered set is unspecified, so the values are sorted to give equal
// sets equal text: {3, 1} becomes [1,3].
std::string fmtSet(const std::unordered_set<int>& s) {
    std::vector<int> sorted(s.begin(), s.end());
    std::sort(sorted.begin(), sorted.end());
    std::string out = "[";
    for (size_t i = 0; i < sorted.size(); ++i) out += (i ? "," : "") + std::to_string(sorted[i]);
    return out + "]";
}
std::string fmt(const AccessoryFilter& f) {
    return "Filter{categories=" + fmtSet(f.getProductCategory()) + ",apps=" + fmtSet(f.getAppId()) + "}";
}
// Tells only whether a callback was passed, as a pointer value would make the journal differ from
// run to run.
template <typename T>
std::string fmt(const sp<T>& binder) {
    return binder == nullptr ? "null" : "binder";
}

// The fold appends the arguments from left to right, and first drops the separator before the
// leading one: line("subscribeMessage", 1, 3) gives subscribeMessage(1, 3). A type needs an fmt
// overload to be usable here.
template <typename... Args>
std::string line(const char* name, const Args&... args) {
    std::string out = std::string(name) + "(";
    bool first = true;
    ((out += (first ? "" : ", ") + fmt(args), first = false), ...);
    return out + ")";
}

// Takes the hash so far as its start, so hashing blocks one after another gives the same value as
// hashing them joined. Empty input leaves the hash unchanged, and the unsigned product wraps
// modulo 2^32.
uint32_t fnv(uint32_t hash, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

// Most significant byte first, whatever the host's byte order: 0x01020304 becomes 01 02 03 04.
std::vector<uint8_t> checksumBytes(uint32_t hash) {
    return {uint8_t(hash >> 24), uint8_t(hash >> 16), uint8_t(hash >> 8), uint8_t(hash)};
}

// The block a requested bulk transfer delivers: derived from the identifier, so a test can tell
// transfers apart.
std::vector<uint8_t> transferBlock(const BulkDataManifest& manifest) {
    // For the identifier 01 02 the block is 01 02 b0 0c; the two fixed bytes keep it non-empty
    // even for an empty identifier.
    std::vector<uint8_t> block = manifest.getIdentifier();
    block.insert(block.end(), {0xb0, 0x0c});
    return block;
}

// What the stack under a real service can carry. A client that lets something larger through is
// refused here as it would be there, instead of passing a test that only a device would fail.
constexpr size_t kMaxBlock = 4096;        // a data block, a firmware segment, a bulk block
constexpr size_t kMaxMessage = 255;       // a custom message: the stack takes its length in 8 bits
constexpr size_t kMaxIdentifier = 16;     // a manifest's identifier
constexpr size_t kMaxCategoryData = 128;  // a manifest's category data, a transfer's metadata
// Bounds the checksum a client passes to notifyBulkDataCompleted; checksumBytes itself yields four
// bytes.
constexpr size_t kMaxChecksum = 32;
constexpr size_t kMaxOptions = 16;  // manifest options

// Both ends are inclusive, and a least of 1 is what refuses empty data: with 1 and 4096, sizes 0
// and 4097 fail while 4096 passes.
bool sizeIn(const std::vector<uint8_t>& bytes, size_t least, size_t most) {
    return bytes.size() >= least && bytes.size() <= most;
}

// Checks manifests that a client supplies for its own side. Either part may be empty, since there
// is no lower bound.
bool fits(const BulkDataManifest& m) {
    return m.getIdentifier().size() <= kMaxIdentifier && m.getCategorySpecificData().size() <= kMaxCategoryData;
}

// Category data plays no part in identity, so a request may leave it out and still match the
// offered manifest.
bool sameEntry(const BulkDataManifest& a, const BulkDataManifest& b) {
    return a.getIdentifier() == b.getIdentifier() && a.getCategory() == b.getCategory();
}

// Both criteria must hold, and an empty set imposes no condition. With no categories and apps {5},
// a discovery passes if its app id is 5; with both sets empty everything passes.
bool matchesFilter(const DiscoveredAccessory& found, const AccessoryFilter& filter) {
    std::unordered_set<int> categories = filter.getProductCategory();
    std::unordered_set<int> apps = filter.getAppId();
    std::vector<uint8_t> adv = found.getProductData();
    if (!categories.empty() && categories.count(Manager::getProductCategory(adv)) == 0) return false;
    if (!apps.empty() && apps.count(found.getAppId()) == 0) return false;
    return true;
}

// Every request runs in one frame: a scripted failure answers before anything is looked at, and
// the reply is worked out under the service's lock, so what a request refuses, changes and calls
// back is all its body has to say.
template <typename Result, typename Body>
Status answer(const Status& entered, std::mutex& lock, Result* reply, Body&& body) {
    // entered has to be computed before this call: enter may take the same mutex and has released
    // it by the time it returns. std::mutex is not recursive, so a body may call the Locked
    // helpers and queue callbacks but must not lock mLock itself.
    if (!entered.isOk()) return entered;
    std::lock_guard<std::mutex> guard(lock);
    *reply = body();
    return Status::ok();
}

// What a getter reports of an accessory; an unknown one answers with the empty value.
template <typename Field>
Field fieldOf(const SimAccessory* a, Field SimAccessory::*field) {
    // Returns a copy, so the value stays usable after the accessory changes or the lock is
    // released.
    return a != nullptr ? a->*field : Field();
}

// A client's callback slot: registering needs a known client, unregistering says whether there
// was a callback to drop.
template <typename C, typename Callback>
bool fillSlot(C* client, sp<Callback> C::*slot, const sp<Callback>& callback) {
    // A second registration replaces the earlier callback; callbacks already queued keep their own
    // reference to the old one.
    if (client != nullptr) client->*slot = callback;
    return client != nullptr;
}

template <typename C, typename Callback>
bool emptySlot(C* client, sp<Callback> C::*slot) {
    // Has to be read before the clear below, or the answer would be false for a slot that was
    // filled.
    bool had = client != nullptr && client->*slot != nullptr;
    if (client != nullptr) (client->*slot).clear();
    return had;
}

}  // namespace

// Forgets a client whose process died, so no callback is sent into the void.
class SimAccessoryService::ClientDeath : public android::IBinder::DeathRecipient {
public:
    ClientDeath(android::wp<SimAccessoryService> service, int32_t clientId)
        : mService(service), mClientId(clientId) {}
    void binderDied(const android::wp<android::IBinder>&) override {
        // The recipient refers to the service weakly, so a watched client does not keep it alive.
        // Once the service is gone there is nothing left to clean up.
        sp<SimAccessoryService> service = mService.promote();
        if (service == nullptr) return;
        std::lock_guard<std::mutex> guard(service->mLock);
        // Both steps run under one lock, so no request sees the client gone while its updates or
        // requests remain.
        service->mClients.erase(mClientId);
        service->forgetLocked(mClientId);
    }

private:
    android::wp<SimAccessoryService> mService;
    int32_t mClientId;
};

// The connection state is not part of the record, which is why the records built once in the
// constructor stay valid after connect and disconnect.
Accessory SimAccessory::record() const { return Accessory(deviceId, productId, String16(address.c_str())); }

// The two accessories cover opposite cases: device 7 starts connected and is given firmware
// components and two manifests, while device 9 starts disconnected. So writeData to device 9
// returns -1 until connect is called for it.
SimConfig SimConfig::defaults() {
    SimConfig config;
    SimAccessory speaker;
    speaker.deviceId = 7;
    speaker.productId = 0x1201;
    speaker.address = "00:11:22:33:44:07";
    speaker.name = "Kiro Speaker";
    speaker.serial = "SPK-0007";
    speaker.features = 0x0000000100000002LL;
    speaker.attributes = 0x30;
    speaker.transactionLimit = 512;
    speaker.connected = true;
    speaker.featureProperties = FeaturePropertySet({1, 2}, {3});
    speaker.firmware = FirmwareInformation(3, String16("speaker-fw"), String16("en_US"));
    speaker.firmware.addComponent(FirmwareComponent(1, String16("boot")));
    speaker.firmware.addComponent(FirmwareComponent(2, String16("app")));
    speaker.manifests = {BulkDataManifest({0x01, 0x02}, 4), BulkDataManifest({0x03}, 5, {0x09})};
    SimAccessory band;
    band.deviceId = 9;
    band.productId = 0x0402;
    band.address = "00:11:22:33:44:09";
    band.name = "Kiro Band";
    band.serial = "BND-0009";
    band.features = 0x11;
    band.attributes = 0x2;
    band.transactionLimit = 8192;
    band.connected = false;
    band.firmware = FirmwareInformation(1, String16("band-fw"), String16("de_DE"));
    config.accessories = {speaker, band};
    // The discoveries form a separate list: startDiscovery reports them whatever the connection
    // state. Their addresses match the accessories above, so a found address also works in
    // getAccessory.
    config.discoveries = {
            DiscoveredAccessory(String16("uuid-speaker"), String16("Kiro Speaker"), String16("00:11:22:33:44:07"),
                                0x0171, 0x1201, Manager::BLUETOOTH_LE, 0, 1,
                                {0x10, 0x00, Manager::PRODUCT_SPEAKER, 0, 0, Manager::DEVICE_MODE_OOBE}, -40),
            DiscoveredAccessory(String16("uuid-band"), String16("Kiro Band"), String16("00:11:22:33:44:09"),
                                0x0171, 0x0402, Manager::BLUETOOTH_LE, 0, 2, {0x07, 0x01, 0x02}, -71),
    };
    return config;
}

// The id counter is initialised from mConfig because config has been moved from by then, so
// mConfig must be declared ahead of it.
SimAccessoryService::SimAccessoryService(SimConfig config)
    : mConfig(std::move(config)), mNextClientId(mConfig.firstClientId) {
    // mRecords runs parallel to mConfig.accessories, and recordOf uses the same index in both, so
    // accessories must not be added, removed or reordered after this point.
    for (const SimAccessory& a : mConfig.accessories) mRecords.push_back(a.record());
    // Started in the body, when the queue, its lock and its flags already exist, as run uses them
    // at once.
    mWorker = std::thread([this] { run(); });
}

SimAccessoryService::~SimAccessoryService() {
    {
        // Set under the lock so the worker cannot test mStopping, miss the notification and then
        // sleep for good. The worker empties the queue before it obeys, so callbacks queued
        // earlier still go out before join returns.
        std::lock_guard<std::mutex> guard(mQueueLock);
        mStopping = true;
    }
    mQueueChanged.notify_all();
    mWorker.join();
}

// Up to 16 bytes are written out in hex, so 01 0a gives [01 0a] and empty input gives []. From 17
// bytes on, the length and a hash stand in for the content, which keeps journal lines short while
// different blocks still tend to differ in text.
std::string SimAccessoryService::describe(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > 16) {
        // The longest text needs 42 characters with its terminator: 20 digits of length, 8 of hash
        // and the fixed parts.
        char text[48];
        std::snprintf(text, sizeof(text), "[%zu bytes fnv=%08x]", bytes.size(), fnv(2166136261u, bytes));
        return text;
    }
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
        out += (i ? " " : "") + std::string(hex);
    }
    return out + "]";
}

// Holds for later calls with this code until clearFailures removes it or a new entry for the same
// code replaces it. Code 0 is used for requests that have no entry of their own.
void SimAccessoryService::failCall(uint32_t code, int32_t exceptionCode, const std::string& message) {
    std::lock_guard<std::mutex> guard(mLock);
    mFailures[code] = Failure{exceptionCode, message};
    // The flag lets enter skip the lock when nothing is scripted. It is raised after the entry is
    // in place, so a reader that sees it and takes the lock finds the failure.
    mFailuresScripted.store(true, std::memory_order_release);
}

void SimAccessoryService::clearFailures() {
    std::lock_guard<std::mutex> guard(mLock);
    mFailures.clear();
    mFailuresScripted.store(false, std::memory_order_release);
}

// These codes are kept apart from the failures, so clearFailures does not remove them. onTransact
// acts on the two record getters and ignores other codes.
void SimAccessoryService::returnNullRecord(uint32_t code) {
    std::lock_guard<std::mutex> guard(mLock);
    mNullRecords.insert(code);
    mNullRecordsScripted.store(true, std::memory_order_release);
}

// Used up by the next registration, and does not move the regular counter: with 5 next in line and
// -1 scripted, the following two registrations get -1 and 5.
void SimAccessoryService::setNextClientId(int32_t id) {
    std::lock_guard<std::mutex> guard(mLock);
    mScriptedClientId = id;
    mHaveScriptedClientId = true;
}

std::vector<std::string> SimAccessoryService::journal() const {
    std::lock_guard<std::mutex> guard(mLock);
    // The copy is made while the lock is held, so the caller can walk it while requests keep
    // adding lines.
    return mJournal;
}

void SimAccessoryService::clearJournal() {
    std::lock_guard<std::mutex> guard(mLock);
    mJournal.clear();
}

// Targets are collected under mLock and queued after it is released. Clients with an empty slot
// are left out, so the result is the number of callbacks queued and may be 0. enqueue is called
// directly rather than post, so injected callbacks go out even when the config switches the
// service's own callbacks off.
int SimAccessoryService::inject(CallbackInterface iface, uint32_t code, const uint8_t* data, size_t size) {
    std::vector<sp<android::IBinder>> targets;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& entry : mClients) {
            const Client& c = entry.second;
            sp<android::IBinder> target;
            switch (iface) {
                case CallbackInterface::Client: target = android::IInterface::asBinder(c.kiro); break;
                case CallbackInterface::Discovery: target = android::IInterface::asBinder(c.discovery); break;
                case CallbackInterface::Dfu: target = android::IInterface::asBinder(c.dfu); break;
                case CallbackInterface::BulkDataClient:
                    target = android::IInterface::asBinder(c.bulkClient);
                    break;
                case CallbackInterface::BulkDataServer:
                    target = android::IInterface::asBinder(c.bulkServer);
                    break;
            }
            if (target != nullptr) targets.push_back(target);
        }
    }
    // The worker may run after this call has returned, so the bytes are copied here and again into
    // each queued callback; the caller's buffer need not outlive the call.
    std::vector<uint8_t> bytes(data, data + size);
    for (const sp<android::IBinder>& target : targets) {
        enqueue([target, code, bytes] {
            android::Parcel parcel;
            parcel.setData(bytes.data(), bytes.size());
            // Oneway and without a reply parcel, so a slow client does not hold up the worker. For
            // these callbacks an idle queue therefore means they were sent, not that clients have
            // handled them.
            target->transact(code, parcel, nullptr, android::IBinder::FLAG_ONEWAY);
        });
    }
    return static_cast<int>(targets.size());
}

// Queues the service's own callbacks for the worker, or drops them if the config turns callbacks
// off. Request bodies call it with mLock held, which works because enqueue takes mQueueLock alone.
template <typename Callback>
void SimAccessoryService::post(Callback&& callback) {
    if (mConfig.callbacks) enqueue(std::forward<Callback>(callback));
}

// Sends a callback through afterReply and spares a worker wake-up, but only when nothing is
// queued, running or held. Otherwise the callback joins the queue, because going straight out
// would let it overtake earlier ones.
template <typename Callback>
void SimAccessoryService::postAfterReply(Callback&& callback) {
    if (!mConfig.callbacks) return;
    {
        std::unique_lock<std::mutex> guard(mQueueLock);
        if (!mQueue.empty() || mBusy || mHeld > 0) {
            // enqueue locks mQueueLock itself, so it has to be free first.
            guard.unlock();
            enqueue(std::forward<Callback>(callback));
            return;
        }
        // While mHeld is above zero, run takes nothing from the queue and waitIdle does not
        // return. With one callback held, a second write sees mHeld at 1, queues behind it and
        // goes out once it is done.
        ++mHeld;
    }
    android::host::afterReply([this, callback = std::forward<Callback>(callback)]() mutable {
        bool waitedFor = false;
        {
            // Holding the queue's lock keeps every later callback behind this one.
            std::lock_guard<std::mutex> guard(mQueueLock);
            // The callback runs with mQueueLock held, so it must not queue anything, wait for idle
            // or take mLock: request bodies take mLock first and then mQueueLock, and the reverse
            // order could deadlock.
            callback();
            --mHeld;
            // Waking the idle worker for nothing would cost the thread wake-up this saves.
            waitedFor = !mQueue.empty() || mIdleWaiters > 0;
        }
        // Decided under the lock but notified after it, so woken threads do not run straight into
        // a held mutex.
        if (waitedFor) mQueueChanged.notify_all();
    });
}

// The first step of a request. The text comes from a callable so that nothing is formatted when
// the journal is off, and if no failures are scripted either, the lock is not touched. The entry
// is added before the failure is looked up, so refused calls appear in the journal too.
template <typename Describe>
Status SimAccessoryService::enter(uint32_t code, Describe&& describeCall) {
    if (!mConfig.journal && !mFailuresScripted.load(std::memory_order_acquire))
        return Status::ok();
    std::string text = mConfig.journal ? describeCall() : std::string();
    std::lock_guard<std::mutex> guard(mLock);
    if (mConfig.journal) mJournal.push_back(std::move(text));
    // A failure for the exact code wins over the one stored under 0. With entries for 0 and for
    // isConnected, isConnected fails its own way and the other requests that get here use the
    // entry for 0.
    auto failure = mFailures.find(code);
    if (failure == mFailures.end()) failure = mFailures.find(0);
    if (failure == mFailures.end()) return Status::ok();
    return Status::fromExceptionCode(failure->second.exceptionCode, String8(failure->second.message.c_str()));
}

// The worker and waitIdle callers sleep on the same condition variable, so notify_one could wake a
// waiter that has nothing to do and leave the worker asleep.
void SimAccessoryService::enqueue(std::function<void()> callback) {
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        mQueue.push_back(std::move(callback));
    }
    mQueueChanged.notify_all();
}

// An empty queue is not enough: the worker may have taken out the last callback and still be
// running it, or one may be held by postAfterReply. The waiter count tells postAfterReply that
// someone needs a notification. A callback must not call this, as it would wait for itself to
// finish.
void SimAccessoryService::waitIdle() {
    std::unique_lock<std::mutex> guard(mQueueLock);
    ++mIdleWaiters;
    mQueueChanged.wait(guard, [this] { return mQueue.empty() && !mBusy && mHeld == 0; });
    --mIdleWaiters;
}

void SimAccessoryService::run() {
    std::unique_lock<std::mutex> guard(mQueueLock);
    for (;;) {
        // With an empty queue, only a stop request ends the wait; with work queued, the worker
        // goes on as soon as no callback is held. Stopping thus takes effect after the queue is
        // drained.
        mQueueChanged.wait(guard, [this] {
            return mQueue.empty() ? mStopping : mHeld == 0;
        });
        if (mQueue.empty()) return;
        std::function<void()> callback = std::move(mQueue.front());
        mQueue.pop_front();
        // Set before the lock is released, so waitIdle cannot find the queue empty and return
        // while the callback just taken out has yet to run.
        mBusy = true;
        // The callback runs unlocked, so requests can go on queueing behind it, and so can the
        // callback itself.
        guard.unlock();
        callback();
        guard.lock();
        mBusy = false;
        mQueueChanged.notify_all();
    }
}

const Accessory& SimAccessoryService::recordOf(const SimAccessory& accessory) const {
    return mRecords[static_cast<size_t>(&accessory - mConfig.accessories.data())];
}

// No request adds or removes accessories, so the pointer stays valid, but what it points to may be
// used only while mLock is held. If two accessories share an id, the first is found.
SimAccessory* SimAccessoryService::findLocked(int32_t deviceId) {
    for (SimAccessory& a : mConfig.accessories) {
        if (a.deviceId == deviceId) return &a;
    }
    return nullptr;
}

// Null stands for an unknown client. The pointer refers into mClients and must not be kept past
// the lock, as unregistering or a client's death erases the entry.
SimAccessoryService::Client* SimAccessoryService::clientLocked(int32_t clientId) {
    auto it = mClients.find(clientId);
    return it == mClients.end() ? nullptr : &it->second;
}

// One counter serves writeData, sendMessage and UpdateComponent for all clients, so their tags do
// not overlap.
int32_t SimAccessoryService::nextTagLocked() { return mNextTag++; }

// Drops a client's open component updates and bulk requests. erase returns the next position, so
// the loop does not advance an iterator that has been erased. Transfers and server manifests are
// not touched.
void SimAccessoryService::forgetLocked(int32_t clientId) {
    for (auto it = mUpdates.begin(); it != mUpdates.end();) it = it->first == clientId ? mUpdates.erase(it) : ++it;
    mRequests.erase(std::remove_if(mRequests.begin(), mRequests.end(),
                                   [&](const Request& r) { return r.clientId == clientId; }),
                    mRequests.end());
}

// Copies strong references, so a client may be erased while notifications for it are still queued.
std::vector<sp<IKiroCallback>> SimAccessoryService::kiroCallbacksLocked() const {
    std::vector<sp<IKiroCallback>> out;
    for (const auto& entry : mClients) {
        if (entry.second.kiro != nullptr) out.push_back(entry.second.kiro);
    }
    return out;
}

android::status_t SimAccessoryService::onTransact(uint32_t code, const android::Parcel& data,
                                                  android::Parcel* reply, uint32_t flags) {
    bool nullRecord = false;
    // The common case costs one atomic load and no lock. The set is checked under mLock, which is
    // released before the stub dispatches, since the request methods lock it again.
    if (mNullRecordsScripted.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(mLock);
        nullRecord = mNullRecords.count(code) != 0;
    }
    if (nullRecord && (code == I::GETACCESSORY || code == I::GETACCESSORYFEATUREPROPERTIES)) {
        // This path replaces the generated stub for the two getters, so it checks the interface
        // token itself; that also moves the read position on to the argument used for the journal
        // line.
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        {
            std::lock_guard<std::mutex> guard(mLock);
            // enter is bypassed here, so the call is journaled by hand, in the same words as the
            // regular methods use. Scripted failures do not apply on this path.
            mJournal.push_back(code == I::GETACCESSORY ? line("getAccessory", data.readString16())
                                                       : line("getAccessoryFeatureProperties", data.readInt32()));
        }
        reply->writeNoException();
        // A zero where the record's presence marker goes: the call succeeds, but no record
        // follows.
        return reply->writeInt32(0);
    }
    return BnTalvaneMobileAccessoryManager::onTransact(code, data, reply, flags);
}

// Does not use answer, because linking to the client's death and posting its first callback happen
// after mLock is released.
Status SimAccessoryService::registerClient(const sp<IKiroCallback>& callback, int32_t* _aidl_return) {
    Status status = enter(I::REGISTERCLIENT, [&] { return line("registerClient", callback); });
    if (!status.isOk()) return status;
    int32_t id;
    sp<ClientDeath> death;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mHaveScriptedClientId) {
            id = mScriptedClientId;
            mHaveScriptedClientId = false;
        } else {
            id = mNextClientId++;
        }
        // A negative id is handed back with an ok status and creates no client, which lets a test
        // play a service that turns a registration down.
        if (id >= 0) {
            // The link holds the recipient weakly; the client entry owns it, so forgetting the
            // client also ends the link's effect.
            death = new ClientDeath(this, id);
            // With a scripted id that is already in use, the existing entry gets the new callback
            // and recipient while its other slots stay as they were.
            mClients[id].kiro = callback;
            mClients[id].death = death;
        }
    }
    *_aidl_return = id;
    if (id < 0) return Status::ok();
    sp<android::IBinder> binder = android::IInterface::asBinder(callback);
    // Only a proxy for another process has a remote binder; an object in this process cannot die
    // apart from the service, so there is nothing to link.
    if (binder->remoteBinder() != nullptr) binder->linkToDeath(death);
    post([callback] { callback->onServiceConnectionChanged(Manager::SERVICE_CONNECTED); });
    return Status::ok();
}

Status SimAccessoryService::unregisterClient(int32_t clientId, bool* _aidl_return) {
    Status entered = enter(I::UNREGISTERCLIENT, [&] { return line("unregisterClient", clientId); });
    return answer(entered, mLock, _aidl_return, [&] {
        // Erasing the entry releases its callbacks and its death recipient together. Callbacks
        // already queued hold their own references and are still sent.
        bool known = mClients.erase(clientId) != 0;
        forgetLocked(clientId);
        return known;
    });
}

Status SimAccessoryService::getConnectedAccessories(int32_t clientId, std::vector<Accessory>* _aidl_return) {
    Status entered = enter(I::GETCONNECTEDACCESSORIES, [&] { return line("getConnectedAccessories", clientId); });
    return answer(entered, mLock, _aidl_return, [&] {
        std::vector<Accessory> found;
        // An unknown client gets an empty list with an ok status, not an error.
        if (clientLocked(clientId) == nullptr) return found;
        for (const SimAccessory& a : mConfig.accessories) {
            if (a.connected) found.push_back(recordOf(a));
        }
        return found;
    });
}

Status SimAccessoryService::getAvailableAccessories(int32_t clientId, std::vector<Accessory>* _aidl_return) {
    Status entered = enter(I::GETAVAILABLEACCESSORIES, [&] { return line("getAvailableAccessories", clientId); });
    return answer(entered, mLock, _aidl_return, [&] {
        std::vector<Accessory> found;
        if (clientLocked(clientId) == nullptr) return found;
        // Lists connected and disconnected accessories alike, in config order.
        for (const SimAccessory& a : mConfig.accessories) found.push_back(recordOf(a));
        return found;
    });
}

Status SimAccessoryService::connect(int32_t clientId, const Accessory& accessory, int32_t connectValue,
                                    int32_t* _aidl_return) {
    // connectValue goes into the journal text and has no other effect.
    Status entered = enter(I::CONNECT, [&] { return line("connect", clientId, accessory, connectValue); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return setConnectedLocked(clientId, accessory, true); });
}

Status SimAccessoryService::disconnect(int32_t clientId, const Accessory& accessory, int32_t* _aidl_return) {
    Status entered = enter(I::DISCONNECT, [&] { return line("disconnect", clientId, accessory); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return setConnectedLocked(clientId, accessory, false); });
}

// Both connect and disconnect end here. Every registered client is told, the caller included, and
// also when the accessory was already in that state. The record is copied into each callback,
// which runs later without mLock.
int32_t SimAccessoryService::setConnectedLocked(int32_t clientId, const Accessory& accessory,
                                                bool connected) {
    SimAccessory* a = findLocked(accessory.getDeviceId());
    if (clientLocked(clientId) == nullptr || a == nullptr) return Manager::STATUS_FAIL_INVALID_PARAM;
    a->connected = connected;
    Accessory record = recordOf(*a);
    const int32_t state = connected ? Manager::DEVICE_STATE_CONNECTED : Manager::DEVICE_STATE_DISCONNECTED;
    for (const sp<IKiroCallback>& cb : kiroCallbacksLocked()) {
        post([cb, record, state] { cb->onAccessoryStateChanged(record, state, Manager::STATUS_SUCCESS); });
    }
    return Manager::STATUS_SUCCESS;
}

Status SimAccessoryService::writeData(int32_t clientId, const Accessory& accessory, int32_t blockValue,
                                      int32_t extraValue, const std::vector<uint8_t>& data, bool firstFlag,
                                      bool secondFlag, int32_t* _aidl_return) {
    Status entered = enter(I::WRITEDATA, [&] {
        return line("writeData", clientId, accessory, blockValue, extraValue, data, firstFlag, secondFlag);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        // A refusal is -1 in place of a tag, with an ok status. The accessory must be connected,
        // and the data must hold 1 to 4096 bytes.
        if (client == nullptr || a == nullptr || !a->connected || !sizeIn(data, 1, kMaxBlock)) return -1;
        int32_t tag = nextTagLocked();
        sp<IKiroCallback> cb = client->kiro;
        Accessory record = recordOf(*a);
        // The callback carries the tag that the reply returns, which lets the client pair the two.
        postAfterReply([cb, record, tag] { cb->onDataSent(record, Manager::STATUS_SUCCESS, tag); });
        return tag;
    });
}

Status SimAccessoryService::sendMessage(int32_t clientId, const Accessory& accessory, int32_t messageType,
                                        const std::vector<uint8_t>& payload, bool messageFlag,
                                        int32_t* _aidl_return) {
    Status entered = enter(I::SENDMESSAGE, [&] {
        return line("sendMessage", clientId, accessory, messageType, payload, messageFlag);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        // Same rules as writeData, but with a payload of 1 to 255 bytes: a length of 256 would no
        // longer fit in 8 bits.
        if (client == nullptr || a == nullptr || !a->connected || !sizeIn(payload, 1, kMaxMessage)) return -1;
        int32_t tag = nextTagLocked();
        sp<IKiroCallback> cb = client->kiro;
        Accessory record = recordOf(*a);
        post([cb, record, tag] { cb->onMessageSent(record, Manager::STATUS_SUCCESS, tag); });
        return tag;
    });
}

Status SimAccessoryService::subscribeMessage(int32_t clientId, int32_t messageType, bool* _aidl_return) {
    Status entered = enter(I::SUBSCRIBEMESSAGE, [&] { return line("subscribeMessage", clientId, messageType); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        // insert reports whether the type was new, so a repeated subscription answers false, just
        // as an unknown client does.
        return client != nullptr && client->subscriptions.insert(messageType).second;
    });
}

Status SimAccessoryService::unsubscribeMessage(int32_t clientId, int32_t messageType, bool* _aidl_return) {
    Status entered =
            enter(I::UNSUBSCRIBEMESSAGE, [&] { return line("unsubscribeMessage", clientId, messageType); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        // False covers both an unknown client and a type that was not subscribed.
        return client != nullptr && client->subscriptions.erase(messageType) != 0;
    });
}

Status SimAccessoryService::isConnected(int32_t deviceId, bool* _aidl_return) {
    Status entered = enter(I::ISCONNECTED, [&] { return line("isConnected", deviceId); });
    return answer(entered, mLock, _aidl_return, [&] {
        // No client id is needed here, and an unknown device counts as not connected.
        SimAccessory* a = findLocked(deviceId);
        return a != nullptr && a->connected;
    });
}

Status SimAccessoryService::registerDiscoveryCallback(int32_t clientId,
                                                      const sp<IAccessoryDiscoveryCallback>& callback,
                                                      bool* _aidl_return) {
    Status entered = enter(I::REGISTERDISCOVERYCALLBACK,
                           [&] { return line("registerDiscoveryCallback", clientId, callback); });
    // The pointer to member names the slot, which lets the four optional callback kinds share
    // fillSlot and emptySlot.
    return answer(entered, mLock, _aidl_return,
                  [&] { return fillSlot(clientLocked(clientId), &Client::discovery, callback); });
}

Status SimAccessoryService::unregisterDiscoveryCallback(int32_t clientId, bool* _aidl_return) {
    Status entered =
            enter(I::UNREGISTERDISCOVERYCALLBACK, [&] { return line("unregisterDiscoveryCallback", clientId); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return emptySlot(clientLocked(clientId), &Client::discovery); });
}

Status SimAccessoryService::startDiscovery(int32_t clientId, int32_t* _aidl_return) {
    Status entered = enter(I::STARTDISCOVERY, [&] { return line("startDiscovery", clientId); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        if (client == nullptr) return Manager::STATUS_FAIL_INVALID_PARAM;
        // Without a discovery callback the request still succeeds and reports nothing. Each
        // discovery is queued as its own callback, in config order.
        if (client->discovery != nullptr) {
            sp<IAccessoryDiscoveryCallback> cb = client->discovery;
            for (const DiscoveredAccessory& found : mConfig.discoveries) {
                post([cb, found] { cb->onAccessoryFound(found); });
            }
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::startDiscoveryWithFilter(int32_t clientId, const AccessoryFilter& filter,
                                                     int32_t* _aidl_return) {
    Status entered =
            enter(I::STARTDISCOVERYWITHFILTER, [&] { return line("startDiscoveryWithFilter", clientId, filter); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        if (client == nullptr) return Manager::STATUS_FAIL_INVALID_PARAM;
        if (client->discovery != nullptr) {
            sp<IAccessoryDiscoveryCallback> cb = client->discovery;
            for (const DiscoveredAccessory& found : mConfig.discoveries) {
                // The filter is applied while the request runs, so discoveries that do not match
                // are not queued at all.
                if (matchesFilter(found, filter)) post([cb, found] { cb->onAccessoryFound(found); });
            }
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::stopDiscovery(int32_t clientId, int32_t* _aidl_return) {
    Status entered = enter(I::STOPDISCOVERY, [&] { return line("stopDiscovery", clientId); });
    return answer(entered, mLock, _aidl_return, [&] {
        // Discovery has no running state here, so just the client is checked; discoveries already
        // queued are still sent.
        return clientLocked(clientId) != nullptr ? Manager::STATUS_SUCCESS : Manager::STATUS_FAIL_INVALID_PARAM;
    });
}

Status SimAccessoryService::registerDfuCallback(int32_t clientId, const sp<IKiroDfuCallback>& callback,
                                                bool* _aidl_return) {
    Status entered =
            enter(I::REGISTERDFUCALLBACK, [&] { return line("registerDfuCallback", clientId, callback); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return fillSlot(clientLocked(clientId), &Client::dfu, callback); });
}

Status SimAccessoryService::unregisterDfuCallback(int32_t clientId, bool* _aidl_return) {
    Status entered = enter(I::UNREGISTERDFUCALLBACK, [&] { return line("unregisterDfuCallback", clientId); });
    return answer(entered, mLock, _aidl_return, [&] { return emptySlot(clientLocked(clientId), &Client::dfu); });
}

Status SimAccessoryService::GetFirmwareInformation(int32_t clientId, const Accessory& accessory,
                                                   int32_t* _aidl_return) {
    Status entered =
            enter(I::GETFIRMWAREINFORMATION, [&] { return line("GetFirmwareInformation", clientId, accessory); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        if (client == nullptr || a == nullptr) return Manager::STATUS_FAIL_INVALID_PARAM;
        if (client->dfu != nullptr) {
            // The firmware information is copied when the request runs, so a commit made before
            // the worker gets to it does not change what is reported.
            post([cb = client->dfu, record = recordOf(*a), info = a->firmware] {
                cb->onFirmwareInformationReceived(record, info);
            });
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::StartComponentUpdate(int32_t clientId, const Accessory& accessory,
                                                 const FirmwareComponent& component, int32_t updateValue,
                                                 const String16& signature, int32_t* _aidl_return) {
    Status entered = enter(I::STARTCOMPONENTUPDATE, [&] {
        return line("StartComponentUpdate", clientId, accessory, component, updateValue, signature);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        if (client == nullptr || a == nullptr) return Manager::STATUS_FAIL_INVALID_PARAM;
        // Opens the way for UpdateComponent. The set holds one entry per client and accessory, so
        // a second start adds nothing, and CommitFirmware or losing the client removes it. The
        // accessory does not have to be connected.
        mUpdates.insert({clientId, a->deviceId});
        if (client->dfu != nullptr) {
            post([cb = client->dfu, record = recordOf(*a)] { cb->onComponentUpdateConfirmed(record, true); });
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::UpdateComponent(int32_t clientId, const Accessory& accessory,
                                            const std::vector<uint8_t>& data, int32_t* _aidl_return) {
    Status entered = enter(I::UPDATECOMPONENT, [&] { return line("UpdateComponent", clientId, accessory, data); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        // A segment belongs to a component update this client started on this accessory.
        if (client == nullptr || a == nullptr || mUpdates.count({clientId, a->deviceId}) == 0 ||
            !sizeIn(data, 1, kMaxBlock)) {
            return -1;
        }
        // A tag is used up even if the client has no DFU callback, so the tags seen in callbacks
        // may have gaps.
        int32_t tag = nextTagLocked();
        if (client->dfu != nullptr) {
            post([cb = client->dfu, record = recordOf(*a), tag] {
                cb->onComponentUpdateSent(record, Manager::STATUS_SUCCESS, tag);
            });
        }
        return tag;
    });
}

Status SimAccessoryService::CommitFirmware(int32_t clientId, const Accessory& accessory,
                                           const FirmwareInformation& info, bool commitFlag,
                                           int32_t* _aidl_return) {
    Status entered = enter(I::COMMITFIRMWARE,
                           [&] { return line("CommitFirmware", clientId, accessory, info, commitFlag); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        if (client == nullptr || a == nullptr) return Manager::STATUS_FAIL_INVALID_PARAM;
        // A false flag leaves the stored firmware alone. Either way the update ends, so the next
        // UpdateComponent from this client returns -1 until a new StartComponentUpdate.
        if (commitFlag) a->firmware = info;
        mUpdates.erase({clientId, a->deviceId});
        if (client->dfu != nullptr) {
            post([cb = client->dfu, record = recordOf(*a), commitFlag] {
                cb->onFirmwareCommitConfirmed(record, commitFlag);
            });
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::isAccessoryConnected(const String16& address, bool* _aidl_return) {
    Status entered = enter(I::ISACCESSORYCONNECTED, [&] { return line("isAccessoryConnected", address); });
    return answer(entered, mLock, _aidl_return, [&] {
        bool connected = false;
        for (const SimAccessory& a : mConfig.accessories) {
            // The loop does not stop at a match, so if addresses repeat the last one decides,
            // while findLocked takes the first match for an id.
            if (recordOf(a).getAddress() == address) connected = a.connected;
        }
        return connected;
    });
}

Status SimAccessoryService::getAccessoryName(int32_t deviceId, String16* _aidl_return) {
    Status entered = enter(I::GETACCESSORYNAME, [&] { return line("getAccessoryName", deviceId); });
    // An unknown device yields an empty string with an ok status.
    return answer(entered, mLock, _aidl_return,
                  [&] { return String16(fieldOf(findLocked(deviceId), &SimAccessory::name).c_str()); });
}

Status SimAccessoryService::getAccessorySerialNumber(int32_t deviceId, String16* _aidl_return) {
    Status entered =
            enter(I::GETACCESSORYSERIALNUMBER, [&] { return line("getAccessorySerialNumber", deviceId); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return String16(fieldOf(findLocked(deviceId), &SimAccessory::serial).c_str()); });
}

Status SimAccessoryService::getAccessoryFeatures(int32_t deviceId, int64_t* _aidl_return) {
    Status entered = enter(I::GETACCESSORYFEATURES, [&] { return line("getAccessoryFeatures", deviceId); });
    // An unknown device reads as 0, which cannot be told from an accessory whose value is 0.
    return answer(entered, mLock, _aidl_return,
                  [&] { return fieldOf(findLocked(deviceId), &SimAccessory::features); });
}

Status SimAccessoryService::getAccessoryAttributes(int32_t deviceId, int64_t* _aidl_return) {
    Status entered = enter(I::GETACCESSORYATTRIBUTES, [&] { return line("getAccessoryAttributes", deviceId); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return fieldOf(findLocked(deviceId), &SimAccessory::attributes); });
}

Status SimAccessoryService::getAccessoryFeatureProperties(int32_t deviceId, FeaturePropertySet* _aidl_return) {
    Status entered = enter(I::GETACCESSORYFEATUREPROPERTIES,
                           [&] { return line("getAccessoryFeatureProperties", deviceId); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return fieldOf(findLocked(deviceId), &SimAccessory::featureProperties); });
}

Status SimAccessoryService::getTransactionLimit(int32_t deviceId, int32_t* _aidl_return) {
    Status entered = enter(I::GETTRANSACTIONLIMIT, [&] { return line("getTransactionLimit", deviceId); });
    // The limit is reported as configured, 512 for the default speaker; writeData checks sizes
    // against kMaxBlock instead.
    return answer(entered, mLock, _aidl_return,
                  [&] { return fieldOf(findLocked(deviceId), &SimAccessory::transactionLimit); });
}

Status SimAccessoryService::getAccessory(const String16& address, Accessory* _aidl_return) {
    Status entered = enter(I::GETACCESSORY, [&] { return line("getAccessory", address); });
    return answer(entered, mLock, _aidl_return, [&] {
        // An unknown address gives a default-built record rather than none; an answer without a
        // record has to be scripted through returnNullRecord.
        Accessory found;
        for (const SimAccessory& a : mConfig.accessories) {
            if (recordOf(a).getAddress() == address) found = recordOf(a);
        }
        return found;
    });
}

Status SimAccessoryService::registerBulkDataClientCallback(int32_t clientId,
                                                           const sp<IKiroBulkDataClientCallback>& callback,
                                                           bool* _aidl_return) {
    Status entered = enter(I::REGISTERBULKDATACLIENTCALLBACK,
                           [&] { return line("registerBulkDataClientCallback", clientId, callback); });
    // Filled by clients that fetch data: manifests, transfer states and received blocks go to this
    // slot.
    return answer(entered, mLock, _aidl_return,
                  [&] { return fillSlot(clientLocked(clientId), &Client::bulkClient, callback); });
}

Status SimAccessoryService::unregisterBulkDataClientCallback(int32_t clientId, bool* _aidl_return) {
    Status entered = enter(I::UNREGISTERBULKDATACLIENTCALLBACK,
                           [&] { return line("unregisterBulkDataClientCallback", clientId); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return emptySlot(clientLocked(clientId), &Client::bulkClient); });
}

Status SimAccessoryService::registerBulkDataServerCallback(int32_t clientId,
                                                           const sp<IKiroBulkDataServerCallback>& callback,
                                                           bool* _aidl_return) {
    Status entered = enter(I::REGISTERBULKDATASERVERCALLBACK,
                           [&] { return line("registerBulkDataServerCallback", clientId, callback); });
    // Filled by clients that offer data: block confirmations, completions and transfer requests go
    // to this slot.
    return answer(entered, mLock, _aidl_return,
                  [&] { return fillSlot(clientLocked(clientId), &Client::bulkServer, callback); });
}

Status SimAccessoryService::unregisterBulkDataServerCallback(int32_t clientId, bool* _aidl_return) {
    Status entered = enter(I::UNREGISTERBULKDATASERVERCALLBACK,
                           [&] { return line("unregisterBulkDataServerCallback", clientId); });
    return answer(entered, mLock, _aidl_return,
                  [&] { return emptySlot(clientLocked(clientId), &Client::bulkServer); });
}

Status SimAccessoryService::getBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                int32_t manifestValue, const std::vector<uint8_t>& manifestOptions,
                                                int32_t* _aidl_return) {
    Status entered = enter(I::GETBULKDATAMANIFEST, [&] {
        return line("getBulkDataManifest", clientId, accessory, manifestValue, manifestOptions);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        // The options may be empty and may hold up to 16 bytes. manifestValue is journaled without
        // affecting the answer.
        if (client == nullptr || a == nullptr || manifestOptions.size() > kMaxOptions) {
            return Manager::STATUS_FAIL_INVALID_PARAM;
        }
        if (client->bulkClient != nullptr) {
            post([cb = client->bulkClient, record = recordOf(*a), manifests = a->manifests] {
                cb->onManifestReceived(record, manifests);
            });
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::requestBulkData(int32_t clientId, const Accessory& accessory,
                                            const BulkDataManifest& manifest, int32_t requestValue,
                                            bool requestFlag, int32_t* _aidl_return) {
    Status entered = enter(I::REQUESTBULKDATA, [&] {
        return line("requestBulkData", clientId, accessory, manifest, requestValue, requestFlag);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        // Only what the accessory offers can be asked for.
        bool offered =
                a != nullptr && std::any_of(a->manifests.begin(), a->manifests.end(),
                                            [&](const BulkDataManifest& m) { return sameEntry(m, manifest); });
        if (client == nullptr || !offered) return Manager::STATUS_FAIL_INVALID_PARAM;
        // Recorded without a check for duplicates, so asking twice for the same entry takes two
        // completions to clear.
        mRequests.push_back({clientId, a->deviceId, manifest});
        if (client->bulkClient != nullptr) {
            // The three calls travel as one queue item, so no other queued callback can come
            // between them. The single block is built from the requested manifest: the default
            // identifier 03 gives 03 b0 0c.
            post([cb = client->bulkClient, record = recordOf(*a), manifest] {
                cb->onTransferStateChanged(record, manifest, Manager::BULK_TRANSFER_STATUS_STARTED);
                cb->onDataReceived(record, manifest, 0, 1, transferBlock(manifest), {});
                cb->onTransferStateChanged(record, manifest, Manager::BULK_TRANSFER_STATUS_SUCCESS);
            });
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::notifyBulkDataCompleted(int32_t clientId, const Accessory& accessory,
                                                    const BulkDataManifest& manifest,
                                                    const std::vector<uint8_t>& checksum, int32_t* _aidl_return) {
    Status entered = enter(I::NOTIFYBULKDATACOMPLETED, [&] {
        return line("notifyBulkDataCompleted", clientId, accessory, manifest, checksum);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        // Completes a transfer this client requested from this accessory, once.
        auto request = std::find_if(mRequests.begin(), mRequests.end(), [&](const Request& r) {
            return r.clientId == clientId && r.deviceId == accessory.getDeviceId() &&
                   sameEntry(r.manifest, manifest);
        });
        // An oversized checksum is refused before the erase below, so the request stays open and
        // can still be completed. The size is all that is checked; the content is not compared
        // with the block sent.
        if (request == mRequests.end() || checksum.size() > kMaxChecksum) {
            return Manager::STATUS_FAIL_INVALID_PARAM;
        }
        mRequests.erase(request);
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::addBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                int32_t* _aidl_return) {
    Status entered =
            enter(I::ADDBULKDATAMANIFEST, [&] { return line("addBulkDataManifest", clientId, manifest); });
    return answer(entered, mLock, _aidl_return, [&] {
        if (clientLocked(clientId) == nullptr || !fits(manifest)) return Manager::STATUS_FAIL_INVALID_PARAM;
        // The list is shared by all clients and may hold the same entry more than once.
        mServerManifests.push_back(manifest);
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::removeBulkDataManifest(int32_t clientId, const BulkDataManifest& manifest,
                                                   int32_t* _aidl_return) {
    Status entered =
            enter(I::REMOVEBULKDATAMANIFEST, [&] { return line("removeBulkDataManifest", clientId, manifest); });
    return answer(entered, mLock, _aidl_return, [&] {
        auto it = std::find_if(mServerManifests.begin(), mServerManifests.end(),
                               [&](const BulkDataManifest& m) { return sameEntry(m, manifest); });
        if (clientLocked(clientId) == nullptr || it == mServerManifests.end()) {
            return Manager::STATUS_FAIL_INVALID_PARAM;
        }
        // Removes one entry, the oldest that matches by identifier and category, even if another
        // client added it.
        mServerManifests.erase(it);
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::startBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                  const BulkDataManifest& manifest, int32_t transferValue,
                                                  int32_t blockSize, const std::vector<uint8_t>& metadata,
                                                  int32_t* _aidl_return) {
    Status entered = enter(I::STARTBULKDATATRANSFER, [&] {
        return line("startBulkDataTransfer", clientId, accessory, manifest, transferValue, blockSize, metadata);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        // Accepts block sizes from 1 to 4096. The lower bound is tested on the signed value, so 0
        // and negative sizes are refused before the cast to size_t. transferValue is journaled and
        // has no other effect.
        if (clientLocked(clientId) == nullptr || findLocked(accessory.getDeviceId()) == nullptr ||
            !fits(manifest) || blockSize < 1 || static_cast<size_t>(blockSize) > kMaxBlock ||
            metadata.size() > kMaxCategoryData) {
            return Manager::STATUS_FAIL_INVALID_PARAM;
        }
        // One transfer at a time per accessory, whichever client started it. Bad parameters are
        // reported ahead of busy, and the running transfer is left untouched.
        if (mTransfers.count(accessory.getDeviceId()) != 0) return Manager::STATUS_FAIL_BUSY;
        // The first use of operator[] creates the entry, so the block count and checksum begin at
        // their initial values.
        mTransfers[accessory.getDeviceId()].manifest = manifest;
        mTransfers[accessory.getDeviceId()].blockSize = blockSize;
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::sendBulkDataBlock(int32_t clientId, const Accessory& accessory,
                                              const std::vector<uint8_t>& chunk, int32_t* _aidl_return) {
    Status entered =
            enter(I::SENDBULKDATABLOCK, [&] { return line("sendBulkDataBlock", clientId, accessory, chunk); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        auto transfer = mTransfers.find(accessory.getDeviceId());
        // A block is never larger than the block size the transfer was started with.
        if (client == nullptr || a == nullptr || transfer == mTransfers.end() ||
            !sizeIn(chunk, 1, static_cast<size_t>(transfer->second.blockSize))) {
            return Manager::STATUS_FAIL_INVALID_PARAM;
        }
        // The number reported is the count after this block. blockSize is an upper bound, so
        // shorter blocks are accepted anywhere in the transfer: with 512, sizes 1 to 512 pass and
        // 513 is refused.
        int32_t number = ++transfer->second.blocks;
        // Carries the hash on from block to block, so the final checksum depends on the bytes and
        // their order but not on how they were split.
        transfer->second.checksum = fnv(transfer->second.checksum, chunk);
        if (client->bulkServer != nullptr) {
            post([cb = client->bulkServer, record = recordOf(*a), manifest = transfer->second.manifest, number] {
                cb->onBlockSent(record, manifest, number, Manager::STATUS_SUCCESS);
            });
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::stopBulkDataTransfer(int32_t clientId, const Accessory& accessory,
                                                 int32_t* _aidl_return) {
    Status entered =
            enter(I::STOPBULKDATATRANSFER, [&] { return line("stopBulkDataTransfer", clientId, accessory); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        auto transfer = mTransfers.find(accessory.getDeviceId());
        if (client == nullptr || a == nullptr || transfer == mTransfers.end()) {
            return Manager::STATUS_FAIL_INVALID_PARAM;
        }
        // The captures copy the manifest and checksum out of the entry while it still exists,
        // since the erase below invalidates the iterator. Without a server callback the transfer
        // ends silently.
        if (client->bulkServer != nullptr) {
            post([cb = client->bulkServer, record = recordOf(*a), manifest = transfer->second.manifest,
                  checksum = checksumBytes(transfer->second.checksum)] {
                cb->onTransferCompleted(record, manifest, Manager::BULK_TRANSFER_STATUS_SUCCESS, checksum);
            });
        }
        // Frees the accessory for the next startBulkDataTransfer, which answers busy until then.
        mTransfers.erase(transfer);
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::notifyBulkDataAvailable(int32_t clientId, const Accessory& accessory,
                                                    const BulkDataManifest& manifest, int32_t* _aidl_return) {
    Status entered = enter(I::NOTIFYBULKDATAAVAILABLE,
                           [&] { return line("notifyBulkDataAvailable", clientId, accessory, manifest); });
    return answer(entered, mLock, _aidl_return, [&] {
        Client* client = clientLocked(clientId);
        SimAccessory* a = findLocked(accessory.getDeviceId());
        // The manifest is measured against the limits but need not have been added with
        // addBulkDataManifest.
        if (client == nullptr || a == nullptr || !fits(manifest)) return Manager::STATUS_FAIL_INVALID_PARAM;
        // The accessory answers an announcement by asking for the data.
        if (client->bulkServer != nullptr) {
            post([cb = client->bulkServer, record = recordOf(*a), manifest] {
                cb->onTransferRequested(record, manifest, 0, false);
            });
        }
        return Manager::STATUS_SUCCESS;
    });
}

Status SimAccessoryService::sendBulkDataManifest(int32_t clientId, const Accessory& accessory,
                                                 int32_t manifestValue,
                                                 const std::vector<BulkDataManifest>& manifests,
                                                 int32_t* _aidl_return) {
    Status entered = enter(I::SENDBULKDATAMANIFEST, [&] {
        return line("sendBulkDataManifest", clientId, accessory, manifestValue, manifests);
    });
    return answer(entered, mLock, _aidl_return, [&] {
        bool known = clientLocked(clientId) != nullptr && findLocked(accessory.getDeviceId()) != nullptr;
        // An empty list counts as valid, as all_of is true when there is nothing to test. The
        // manifests are checked and journaled but not stored, and no callback follows.
        bool valid = std::all_of(manifests.begin(), manifests.end(), fits);
        return known && valid ? Manager::STATUS_SUCCESS : Manager::STATUS_FAIL_INVALID_PARAM;
    });
}

}  // namespace sim
}  // namespace kiro
