/*
 * Client side of the accessory service: finds the service through the service manager, caches its
 * proxy and turns each public method into a binder call with a plain fallback value on failure.
 * The connection, client id and callback proxies are static, so all manager objects in the process
 * share them, guarded by stateLock(). Construct a manager first, since that creates the proxies,
 * then call registerClient() to get the id that most later calls send, then the feature
 * registrations. When the service dies, BinderDeathNotifier tells the client and clears the
 * connection and id; the next call looks the service up again, but the client must register anew.
 */
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <talvane/talvanekiro/KiroBulkDataClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroBulkDataServerCallbackProxy.h>
#include <talvane/talvanekiro/KiroClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroDfuCallbackProxy.h>
#include <talvane/talvanekiro/KiroDiscoveryCallbackProxy.h>

#include <binder/IServiceManager.h>
#include <binder/Status.h>
#include <log/log.h>
#include <utils/String8.h>

#include <cstdlib>
#include <mutex>

using android::sp;
using android::String16;
using android::binder::Status;

namespace talvane {
namespace talvanekiro {

// The values are given in the class declaration; these definitions give the constants storage, so
// that code taking their address or binding a reference to them links.
const int TalvaneMobileAccessoryManager::SERVICE_DISCONNECTED;
const int TalvaneMobileAccessoryManager::SERVICE_CONNECTED;
const int TalvaneMobileAccessoryManager::DEVICE_STATE_REMOVED;
const int TalvaneMobileAccessoryManager::DEVICE_STATE_AVAILABLE;
const int TalvaneMobileAccessoryManager::DEVICE_STATE_DISCONNECTED;
const int TalvaneMobileAccessoryManager::DEVICE_STATE_CONNECTED;
const int TalvaneMobileAccessoryManager::BLUETOOTH_LE;
const int TalvaneMobileAccessoryManager::BLUETOOTH_CLASSIC;
const int TalvaneMobileAccessoryManager::PRODUCT_NONE;
const int TalvaneMobileAccessoryManager::PRODUCT_HEADPHONE;
const int TalvaneMobileAccessoryManager::PRODUCT_SPEAKER;
const int TalvaneMobileAccessoryManager::PRODUCT_AUTOMOTIVE;
const int TalvaneMobileAccessoryManager::PRODUCT_HEALTH;
const int TalvaneMobileAccessoryManager::PRODUCT_SMARTHOME;
const int TalvaneMobileAccessoryManager::PRODUCT_GENERIC;
const int TalvaneMobileAccessoryManager::PRODUCT_GADGET;
const int TalvaneMobileAccessoryManager::STREAM_CONTROL;
const int TalvaneMobileAccessoryManager::STREAM_VOICE;
const int TalvaneMobileAccessoryManager::STREAM_FIRMWARE;
const int TalvaneMobileAccessoryManager::STREAM_DIAGNOTSTICS;
const int TalvaneMobileAccessoryManager::STREAM_FITNESS;
const int TalvaneMobileAccessoryManager::STREAM_BULK_TRANSFER;
const int TalvaneMobileAccessoryManager::STREAM_LUMO;
const int TalvaneMobileAccessoryManager::MSG_PRIORITY_LOW;
const int TalvaneMobileAccessoryManager::MSG_PRIORITY_MED;
const int TalvaneMobileAccessoryManager::MSG_PRIORITY_HIGH;
const int TalvaneMobileAccessoryManager::MSG_PRIORITY_DEFAULT;
const int TalvaneMobileAccessoryManager::STATUS_SUCCESS;
const int TalvaneMobileAccessoryManager::STATUS_FAIL_UNSPECIFIED;
const int TalvaneMobileAccessoryManager::STATUS_FAIL_UNSUPPORTED;
const int TalvaneMobileAccessoryManager::STATUS_FAIL_BUSY;
const int TalvaneMobileAccessoryManager::STATUS_FAIL_NO_RESOURCES;
const int TalvaneMobileAccessoryManager::STATUS_FAIL_INVALID_PARAM;
const int TalvaneMobileAccessoryManager::STATUS_FAIL_UNABLE_TO_CONNECT;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_SUCCESS;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_STARTED;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_STOPPED;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_DISCONNECTED;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_FAILED_UNSUPPORTED;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_FAILED_NOT_FOUND;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_FAILED_INVALID;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_FAILED_BUSY;
const int TalvaneMobileAccessoryManager::BULK_TRANSFER_STATUS_FAILED_UNKNOWN;
const int TalvaneMobileAccessoryManager::DEVICE_MODE_OOBE;
const int TalvaneMobileAccessoryManager::DEVICE_MODE_BLUETOOTH_DISCOVERABLE;
const int TalvaneMobileAccessoryManager::DEVICE_MODE_RECONNECITON;
// Offsets into an advertisement's byte vector. The readers near the end of this file compare the
// vector's length with them before indexing.
const int TalvaneMobileAccessoryManager::ADV_OFFSET_PRODUCT_CATEGORY;
const int TalvaneMobileAccessoryManager::ADV_OFFSET_DEVICE_MODE;
const int TalvaneMobileAccessoryManager::ADV_OFFSET_PRODUCT_DATA;

namespace {

// Guards the static state: the death notice runs on a pool thread while callers may be anywhere.
// Never held across a binder call or a callback into the client. Leaked on purpose so that a
// pool thread still running at exit never meets a destroyed mutex.
std::mutex& stateLock() {
    // Built on first use, which the language makes thread-safe, so it also works if called while
    // other static objects are still being initialised.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Set under stateLock once the process has begun to exit. From then on the static members are
// left alone: their destructors run without the lock, and a death notice (the service goes
// down with its clients, often in the same moment) still arrives on a pool thread.
bool& exiting() {
    // Read and written with stateLock held. It is leaked like the mutex, so it can still be read
    // after static destructors have run.
    static bool* flag = new bool(false);
    return *flag;
}

// Taking the lock lets a thread already inside a guarded section finish with the statics before
// their destructors can start.
void markExiting() {
    std::lock_guard<std::mutex> guard(stateLock());
    exiting() = true;
}

}  // namespace

// Null until getService() has connected, and null again after the service dies. Callers take their
// own strong reference instead of using this member directly.
sp<ITalvaneMobileAccessoryManager> TalvaneMobileAccessoryManager::mService;
// Also marks which connection is current: a death clears it and the next lookup makes a new one,
// so a notifier that is no longer this object belongs to an older connection.
sp<TalvaneMobileAccessoryManager::BinderDeathNotifier> TalvaneMobileAccessoryManager::mBinderDeathNotifier;
// The five proxies are made by the constructor; until a manager has been constructed they are
// null.
sp<KiroClientCallbackProxy> TalvaneMobileAccessoryManager::mKiroCallbackProxy;
sp<KiroDiscoveryCallbackProxy> TalvaneMobileAccessoryManager::mDiscoveryCallbackProxy;
sp<KiroDfuCallbackProxy> TalvaneMobileAccessoryManager::mDfuCallbackProxy;
sp<KiroBulkDataClientCallbackProxy> TalvaneMobileAccessoryManager::mBulkDataClientCallbackProxy;
sp<KiroBulkDataServerCallbackProxy> TalvaneMobileAccessoryManager::mBulkDataServerCallbackProxy;
// -1 means no registered client. registerClient() sets it; a service death or the construction of
// another manager resets it.
int32_t TalvaneMobileAccessoryManager::mClientId = -1;

namespace {
// Registered after the members above were built, so it runs before their destructors.
const bool kExitHookSet = std::atexit(markExiting) == 0;
}  // namespace

namespace {

constexpr const char* kTag = "KIRO_NativeManager";
// The name under which the service is looked up in the service manager.
constexpr const char* kServiceName = "TalvaneMobileAccessoryService";

using Manager = TalvaneMobileAccessoryManager;

// Takes stateLock, which is not recursive, so calling this with the lock already held would
// deadlock. The calls below use it inside their lambdas, so the id is read after getService() has
// returned and not before a possibly long lookup.
int32_t clientId() {
    std::lock_guard<std::mutex> guard(stateLock());
    return exiting() ? -1 : Manager::mClientId;
}

template <typename T>
sp<T> snapshot(const sp<T>& member) {
    // The member arrives by reference and is copied only under the lock. The copy holds a strong
    // reference, so the object survives even if another thread replaces or clears the member right
    // afterwards.
    std::lock_guard<std::mutex> guard(stateLock());
    if (exiting()) return nullptr;
    return member;
}

void logFailure(const char* what, const Status& status) {
    // The String8 is a temporary that lives until the end of this statement, which is long enough
    // for the pointer from string() to be printed.
    __android_log_print(ANDROID_LOG_ERROR, kTag, "Exception in %s: %s", what, status.toString8().string());
}

// The common shape of a call: the fallback without a service (silently) and on a failed status
// (after one error line), the reply otherwise.
template <typename R, typename Call>
R callService(const char* what, R fallback, Call&& call) {
    // This strong reference keeps the proxy alive through the call even if a death notice clears
    // mService meanwhile.
    sp<ITalvaneMobileAccessoryManager> service = Manager::getService();
    if (service == nullptr) return fallback;
    R result = fallback;
    Status status = call(service.get(), &result);
    if (!status.isOk()) {
        logFailure(what, status);
        // Returns the fallback and not result, so whatever the failed call may have left in result
        // does not reach the caller.
        return fallback;
    }
    return result;
}

// For the unregister calls, whose reply bool tells nothing: success is the service answering.
template <typename Call>
bool callAnswered(const char* what, Call&& call) {
    // An answer of false with an ok status still counts as success here: if the service replies
    // false, the caller gets true.
    sp<ITalvaneMobileAccessoryManager> service = Manager::getService();
    if (service == nullptr) return false;
    bool ignored = false;
    Status status = call(service.get(), &ignored);
    if (!status.isOk()) {
        // unregisterBulkDataClientCallback() passes no name, so its failures are logged as the
        // bare status text.
        if (what != nullptr) {
            logFailure(what, status);
        } else {
            __android_log_print(ANDROID_LOG_ERROR, kTag, "%s", status.toString8().string());
        }
        return false;
    }
    return true;
}

// The feature registrations: the service first, then the table, then the call.
template <typename Table, typename Proxy, typename Call>
bool registerFeature(const char* what, const char* nullMessage, Table* table, const sp<Proxy>& member,
                     Call&& call) {
    // With no service this returns before the table is looked at, so a null table is reported in
    // the log only while the service is reachable.
    sp<ITalvaneMobileAccessoryManager> service = Manager::getService();
    if (service == nullptr) return false;
    if (table == nullptr) {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "%s", nullMessage);
        return false;
    }
    // Set before the call because the service may call back as soon as it handles the
    // registration, possibly before its reply arrives here; a callback that found no table would
    // be dropped. The table stays in place if the registration then fails.
    Proxy::mCallback = table;
    // The member is passed in as a reference and read here under the lock, so the call gets a
    // proxy that a concurrently constructed manager cannot free.
    sp<Proxy> proxy = snapshot(member);
    bool registered = false;
    // Sends the id held at this moment, which is -1 if registerClient() has not succeeded on this
    // connection; hence the client is registered before its features.
    Status status = call(service.get(), clientId(), proxy, &registered);
    if (!status.isOk()) {
        logFailure(what, status);
        return false;
    }
    // Here the service's own answer counts: an ok status with a reply of false makes the
    // registration fail.
    return registered;
}

}  // namespace

// Creates a fresh set of proxies and forgets the client id. Because these are static, constructing
// a second manager affects the first as well: its calls send -1 until registerClient() succeeds
// again.
TalvaneMobileAccessoryManager::TalvaneMobileAccessoryManager() : mCallback(nullptr) {
    sp<KiroClientCallbackProxy> client = new KiroClientCallbackProxy();
    sp<KiroDiscoveryCallbackProxy> discovery = new KiroDiscoveryCallbackProxy();
    sp<KiroDfuCallbackProxy> dfu = new KiroDfuCallbackProxy();
    sp<KiroBulkDataClientCallbackProxy> bulkClient = new KiroBulkDataClientCallbackProxy();
    sp<KiroBulkDataServerCallbackProxy> bulkServer = new KiroBulkDataServerCallbackProxy();
    std::lock_guard<std::mutex> guard(stateLock());
    // During exit the statics stay untouched and the proxies just made are released as this
    // constructor returns.
    if (exiting()) return;
    mClientId = -1;
    mKiroCallbackProxy = client;
    mDiscoveryCallbackProxy = discovery;
    mDfuCallbackProxy = dfu;
    mBulkDataClientCallbackProxy = bulkClient;
    mBulkDataServerCallbackProxy = bulkServer;
}

// Leaves the static connection, proxies and client id in place and does not unregister anything;
// call the unregister methods first if the service should stop calling back.
TalvaneMobileAccessoryManager::~TalvaneMobileAccessoryManager() = default;

// The lookup waits (up to the service manager's limit) while the service is absent, so no lock
// is held across it: concurrent first calls each look up and link, and the first to cache wins.
// The others drop their links again, so that one death runs the reset once.
sp<ITalvaneMobileAccessoryManager> TalvaneMobileAccessoryManager::getService() {
    {
        // The usual path once connected: one short lock and a copy of the cached reference.
        std::lock_guard<std::mutex> guard(stateLock());
        if (exiting()) return nullptr;
        if (mService != nullptr) return mService;
    }
    sp<android::IServiceManager> serviceManager = android::defaultServiceManager();
    if (serviceManager == nullptr) {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "service manager is nullptr");
        return nullptr;
    }
    // May block while the service is absent, so the public methods that go through getService()
    // can block too; avoid calling them where a wait is not acceptable.
    sp<android::IBinder> binder = serviceManager->getService(String16(kServiceName));
    if (binder == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "binder is nullptr");
        return nullptr;
    }
    sp<BinderDeathNotifier> notifier;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        if (exiting()) return nullptr;
        // Another thread may have connected during the lookup; its proxy is used and nothing has
        // been linked yet, so there is nothing to undo.
        if (mService != nullptr) return mService;
        // Concurrent lookups share one notifier, so they all belong to the same connection and a
        // death invalidates them together.
        if (mBinderDeathNotifier == nullptr) mBinderDeathNotifier = new BinderDeathNotifier();
        notifier = mBinderDeathNotifier;
    }
    // Linked before the proxy is cached: if the service is already dead the link fails, and a
    // proxy whose death would go unnoticed is not stored. This is a binder call, so it is made
    // outside the lock.
    if (binder->linkToDeath(notifier, nullptr, 0) != android::OK) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "Failed to register DeathRecipient for KiroService");
        return nullptr;
    }
    sp<ITalvaneMobileAccessoryManager> service = ITalvaneMobileAccessoryManager::asInterface(binder);
    sp<ITalvaneMobileAccessoryManager> cached;
    {
        std::lock_guard<std::mutex> guard(stateLock());
        // A death notice that came between the link and here already dropped this notifier;
        // caching the dead proxy then would keep every later call failing without a new lookup.
        if (exiting() || mBinderDeathNotifier != notifier) return service;
        // The first thread to arrive stores its proxy; a later one finds mService set and takes
        // that instead.
        if (mService == nullptr) mService = service;
        cached = mService;
    }
    // For a remote service asInterface() makes a new proxy object each time, so a different
    // pointer means another thread cached first. The unlink names the same notifier, cookie and
    // flags as the link, which is how binder finds the one to remove.
    if (cached != service) {
        binder->unlinkToDeath(notifier, nullptr, 0);
        return cached;
    }
    if (service == nullptr) {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "TalvaneMobileAccessoryManager is not available");
    }
    return service;
}

// More than a query: it connects and caches the proxy if that has not been done, and may wait for
// the service like any other call.
bool TalvaneMobileAccessoryManager::isServiceAvailable() {
    sp<ITalvaneMobileAccessoryManager> service = getService();
    __android_log_print(ANDROID_LOG_ERROR, kTag, "isServiceAvailable");
    return service != nullptr;
}

// Stores the callback table, then asks the service for a client id. A missing service or a
// negative id is reported both by the return value and through the client's state entry; a failed
// binder status is logged and returned as false without that callback.
bool TalvaneMobileAccessoryManager::registerClient(zelAK_clientCallbacksAidl_t* callbacks) {
    if (callbacks == nullptr) {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "registerClient callback is nullptr");
        return false;
    }
    mCallback = callbacks;
    // Set before the service is looked up, so the disconnect reports below, and any callback that
    // arrives during registration, already reach the new table.
    KiroClientCallbackProxy::mCallback = callbacks;
    sp<ITalvaneMobileAccessoryManager> service = getService();
    if (service == nullptr) {
        // Runs the client's entry on the calling thread before this method returns, so the client
        // must be ready for a state change while still inside registerClient().
        KiroClientCallbackProxy::serviceDisconnected();
        return false;
    }
    int32_t id = -1;
    // The proxy comes from the static member and not from the table: the service talks to the
    // proxy, which forwards to whichever table is current.
    Status status = service->registerClient(snapshot(mKiroCallbackProxy), &id);
    if (!status.isOk()) {
        logFailure("registerClient", status);
        return false;
    }
    // Any negative id is a refusal, while 0 is a valid id. That keeps -1 free to mean that no
    // client is registered.
    if (id < 0) {
        KiroClientCallbackProxy::serviceDisconnected();
        return false;
    }
    // Locked only after the client's entry can no longer be called from here, since that entry may
    // call the manager and would then wait for this same lock.
    std::lock_guard<std::mutex> guard(stateLock());
    if (!exiting()) mClientId = id;
    return true;
}

// True means the service answered, whatever its reply said. The local id and callback table are
// left as they are.
bool TalvaneMobileAccessoryManager::unregisterClient() {
    return callAnswered("unregisterClient", [](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->unregisterClient(clientId(), r);
    });
}

// An empty vector can mean that nothing is connected or that the call failed; only the log tells
// the two apart.
std::vector<Accessory> TalvaneMobileAccessoryManager::getConnectedAccessories() {
    return callService("getConnectedAccessories", std::vector<Accessory>(),
                       [](ITalvaneMobileAccessoryManager* s, std::vector<Accessory>* r) {
                           return s->getConnectedAccessories(clientId(), r);
                       });
}

std::vector<Accessory> TalvaneMobileAccessoryManager::getAvailableAccessories() {
    return callService("getAvailableAccessories", std::vector<Accessory>(),
                       [](ITalvaneMobileAccessoryManager* s, std::vector<Accessory>* r) {
                           return s->getAvailableAccessories(clientId(), r);
                       });
}

// The lambda captures the arguments by reference, which works because callService() runs it before
// returning. A failure gives STATUS_FAIL_UNSPECIFIED, the fallback most int-returning calls here
// share.
int TalvaneMobileAccessoryManager::connect(Accessory accessory, int connectValue) {
    return callService("connect", STATUS_FAIL_UNSPECIFIED, [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
        return s->connect(clientId(), accessory, connectValue, r);
    });
}

// The short form sends a connectValue of 0.
int TalvaneMobileAccessoryManager::connect(Accessory accessory) { return connect(std::move(accessory), 0); }

int TalvaneMobileAccessoryManager::disconnect(Accessory accessory) {
    return callService("disconnect", STATUS_FAIL_UNSPECIFIED, [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
        return s->disconnect(clientId(), accessory, r);
    });
}

// Failure is -1 here and in sendMessage(), not STATUS_FAIL_UNSPECIFIED, so a caller has to test
// these two differently from connect() and its like.
int TalvaneMobileAccessoryManager::writeData(Accessory accessory, int blockValue, int extraValue,
                                             std::vector<uint8_t> data, bool firstFlag, bool secondFlag) {
    // An empty buffer is refused before the service lookup, so it costs no wait and no binder
    // call.
    if (data.empty()) return -1;
    return callService("writeData", -1, [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
        return s->writeData(clientId(), accessory, blockValue, extraValue, data, firstFlag, secondFlag, r);
    });
}

int TalvaneMobileAccessoryManager::sendMessage(Accessory accessory, int messageType,
                                               std::vector<uint8_t> payload) {
    if (payload.empty()) return -1;
    return callService("sendMessage", -1, [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
        // The interface takes an extra flag that this class does not expose; it is fixed to true.
        return s->sendMessage(clientId(), accessory, messageType, payload, true, r);
    });
}

// False covers a refusal by the service as well as a missing service or failed call.
bool TalvaneMobileAccessoryManager::subscribeMessage(int messageType) {
    return callService("subscribeMessage", false, [&](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->subscribeMessage(clientId(), messageType, r);
    });
}

bool TalvaneMobileAccessoryManager::unsubscribeMessage(int messageType) {
    return callService("unsubscribeMessage", false, [&](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->unsubscribeMessage(clientId(), messageType, r);
    });
}

// A false return can come from a missing service, a null table, a failed call or the service's
// refusal.
bool TalvaneMobileAccessoryManager::registerDiscoveryCallback(zelAK_discoveryCallbacksAidl_t* callbacks) {
    return registerFeature(
            "registerDiscoveryCallback", "registerDiscoveryCallback callback is nullptr", callbacks,
            mDiscoveryCallbackProxy,
            [](ITalvaneMobileAccessoryManager* s, int32_t id, const sp<KiroDiscoveryCallbackProxy>& proxy,
               bool* r) { return s->registerDiscoveryCallback(id, proxy, r); });
}

// Unlike unregisterClient(), this returns the service's own reply, so false does not necessarily
// mean the call failed.
bool TalvaneMobileAccessoryManager::unregisterDiscoveryCallback() {
    return callService("unregisterDiscoveryCallback", false, [](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->unregisterDiscoveryCallback(clientId(), r);
    });
}

int TalvaneMobileAccessoryManager::startDiscovery() {
    return callService(
            "startDiscovery", STATUS_FAIL_UNSPECIFIED,
            [](ITalvaneMobileAccessoryManager* s, int32_t* r) { return s->startDiscovery(clientId(), r); });
}

// Goes to a separate interface method rather than an optional argument, so failures appear in the
// log under startDiscoveryWithFilter.
int TalvaneMobileAccessoryManager::startDiscovery(AccessoryFilter filter) {
    return callService("startDiscoveryWithFilter", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->startDiscoveryWithFilter(clientId(), filter, r);
                       });
}

int TalvaneMobileAccessoryManager::stopDiscovery() {
    return callService(
            "stopDiscovery", STATUS_FAIL_UNSPECIFIED,
            [](ITalvaneMobileAccessoryManager* s, int32_t* r) { return s->stopDiscovery(clientId(), r); });
}

// On failure the caller gets a default-constructed Accessory, not an error code. The call carries
// no client id, so it does not depend on registerClient().
Accessory TalvaneMobileAccessoryManager::getAccessory(String16 address) {
    return callService("getAccessory", Accessory(), [&](ITalvaneMobileAccessoryManager* s, Accessory* r) {
        return s->getAccessory(address, r);
    });
}

// Sets the table that the firmware-update callbacks use, so it should precede the firmware calls
// below whose results the client wants to hear about.
bool TalvaneMobileAccessoryManager::registerDfuCallback(zelAK_dfuCallbacksAidl_t* callbacks) {
    return registerFeature("registerDfuCallback", "registerDfuCallback callback is nullptr", callbacks,
                           mDfuCallbackProxy,
                           [](ITalvaneMobileAccessoryManager* s, int32_t id, const sp<KiroDfuCallbackProxy>& proxy,
                              bool* r) { return s->registerDfuCallback(id, proxy, r); });
}

bool TalvaneMobileAccessoryManager::unregisterDfuCallback() {
    return callService("unregisterDfuCallback", false, [](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->unregisterDfuCallback(clientId(), r);
    });
}

// Returns the service's int reply, not the information itself; FirmwareInformation records are
// delivered through the fw_info_received_cb entry of the firmware-update table.
int TalvaneMobileAccessoryManager::GetFirmwareInformation(Accessory accessory) {
    return callService("GetFirmwareInformation", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->GetFirmwareInformation(clientId(), accessory, r);
                       });
}

// Named StartComponentUpdate on the interface and in the log; the signature travels as a string
// after updateValue.
int TalvaneMobileAccessoryManager::StartComponentUpdateWithSignature(Accessory accessory,
                                                                     FirmwareComponent component, int updateValue,
                                                                     String16 signature) {
    return callService(
            "StartComponentUpdate", STATUS_FAIL_UNSPECIFIED, [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                return s->StartComponentUpdate(clientId(), accessory, component, updateValue, signature, r);
            });
}

// The service's reply and the local failure codes share one return value here. The overload with a
// tag pointer keeps them apart.
int TalvaneMobileAccessoryManager::UpdateComponentSegment(Accessory accessory, std::vector<uint8_t> data) {
    if (data.empty()) return STATUS_FAIL_INVALID_PARAM;
    return callService("UpdateComponent", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->UpdateComponent(clientId(), accessory, data, r);
                       });
}

bool TalvaneMobileAccessoryManager::UpdateComponentSegment(Accessory accessory, std::vector<uint8_t> data,
                                                           int* tag) {
    // Checked before anything is sent, so a segment is not delivered when there is nowhere to put
    // the reply.
    if (data.empty() || tag == nullptr) return false;
    // Written out instead of using callService(), whose single return value could not tell a
    // failed call from a reply equal to the fallback.
    sp<ITalvaneMobileAccessoryManager> service = getService();
    if (service == nullptr) return false;
    int32_t reply = STATUS_FAIL_UNSPECIFIED;
    Status status = service->UpdateComponent(clientId(), accessory, data, &reply);
    if (!status.isOk()) {
        logFailure("UpdateComponent", status);
        // On each false return *tag keeps its old value, so the caller must look at the bool
        // first.
        return false;
    }
    *tag = reply;
    return true;
}

int TalvaneMobileAccessoryManager::CommitFirmware(Accessory accessory, FirmwareInformation info, bool commitFlag) {
    return callService("CommitFirmware", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->CommitFirmware(clientId(), accessory, info, commitFlag, r);
                       });
}

// False means either not connected or no answer; a caller that must know the difference can check
// isServiceAvailable() as well. No client id is sent.
bool TalvaneMobileAccessoryManager::isAccessoryConnected(String16 address) {
    return callService("isAccessoryConnected", false, [&](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->isAccessoryConnected(address, r);
    });
}

bool TalvaneMobileAccessoryManager::registerBulkDataClientCallback(
        zelAK_bulkDataClientCallbacksAidl_t* callbacks) {
    return registerFeature(
            "registerBulkDataClientCallback", "registerBulkDataClientCallback callback is nullptr", callbacks,
            mBulkDataClientCallbackProxy,
            [](ITalvaneMobileAccessoryManager* s, int32_t id, const sp<KiroBulkDataClientCallbackProxy>& proxy,
               bool* r) { return s->registerBulkDataClientCallback(id, proxy, r); });
}

// Like unregisterClient(), reports whether the service answered; the null name makes
// callAnswered() log the status text alone.
bool TalvaneMobileAccessoryManager::unregisterBulkDataClientCallback() {
    return callAnswered(nullptr, [](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->unregisterBulkDataClientCallback(clientId(), r);
    });
}

bool TalvaneMobileAccessoryManager::registerBulkDataServerCallback(
        zelAK_bulkDataServerCallbacksAidl_t* callbacks) {
    return registerFeature(
            "registerBulkDataServerCallback", "registerBulkDataServerCallback callback is nullptr", callbacks,
            mBulkDataServerCallbackProxy,
            [](ITalvaneMobileAccessoryManager* s, int32_t id, const sp<KiroBulkDataServerCallbackProxy>& proxy,
               bool* r) { return s->registerBulkDataServerCallback(id, proxy, r); });
}

// Also true whenever the service answered, even if its reply was false.
bool TalvaneMobileAccessoryManager::unregisterBulkDataServerCallback() {
    return callAnswered("unregisterBulkDataServerCallback", [](ITalvaneMobileAccessoryManager* s, bool* r) {
        return s->unregisterBulkDataServerCallback(clientId(), r);
    });
}

// The int is the service's reply to the request; manifests themselves reach the client through the
// manifest_received_cb entry of the bulk client table.
int TalvaneMobileAccessoryManager::getBulkDataManifest(Accessory accessory, int manifestValue,
                                                       std::vector<uint8_t> manifestOptions) {
    return callService("getBulkDataManifest", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->getBulkDataManifest(clientId(), accessory, manifestValue, manifestOptions, r);
                       });
}

// Short form that requests with a value of 0 and the flag off. The arguments are moved on, since
// this method has no further use for them.
int TalvaneMobileAccessoryManager::requestBulkDataTransfer(Accessory accessory, BulkDataManifest manifest) {
    return requestBulkDataTransfer(std::move(accessory), std::move(manifest), 0, false);
}

// The interface method is requestBulkData; the log uses this class's longer name.
int TalvaneMobileAccessoryManager::requestBulkDataTransfer(Accessory accessory, BulkDataManifest manifest,
                                                           int requestValue, bool requestFlag) {
    return callService("requestBulkDataTransfer", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->requestBulkData(clientId(), accessory, manifest, requestValue, requestFlag,
                                                     r);
                       });
}

int TalvaneMobileAccessoryManager::notifyBulkDataTransferCompleted(Accessory accessory, BulkDataManifest manifest,
                                                                   std::vector<uint8_t> checksum) {
    return callService("notifyBulkDataTransferCompleted", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->notifyBulkDataCompleted(clientId(), accessory, manifest, checksum, r);
                       });
}

// Takes no accessory: the manifest is added for this client id, not for a particular device.
int TalvaneMobileAccessoryManager::addBulkDataManifest(BulkDataManifest manifest) {
    return callService("addBulkDataManifest", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->addBulkDataManifest(clientId(), manifest, r);
                       });
}

int TalvaneMobileAccessoryManager::removeBulkDataManifest(BulkDataManifest manifest) {
    return callService("removeBulkDataManifest", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->removeBulkDataManifest(clientId(), manifest, r);
                       });
}

// blockSize is sent as given, with no range check on this side. The blocks themselves go out
// separately through sendBulkDataBlock().
int TalvaneMobileAccessoryManager::startBulkDataTransfer(Accessory accessory, BulkDataManifest manifest,
                                                         int transferValue, int blockSize,
                                                         std::vector<uint8_t> metadata) {
    return callService("startBulkDataTransfer", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->startBulkDataTransfer(clientId(), accessory, manifest, transferValue,
                                                           blockSize, metadata, r);
                       });
}

// An empty chunk is not filtered here as it is in writeData(); it is sent and the service decides.
int TalvaneMobileAccessoryManager::sendBulkDataBlock(Accessory accessory, std::vector<uint8_t> chunk) {
    return callService("sendBulkDataBlock", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->sendBulkDataBlock(clientId(), accessory, chunk, r);
                       });
}

int TalvaneMobileAccessoryManager::stopBulkDataTransfer(Accessory accessory) {
    return callService("stopBulkDataTransfer", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->stopBulkDataTransfer(clientId(), accessory, r);
                       });
}

int TalvaneMobileAccessoryManager::notifyBulkDataAvailable(Accessory accessory, BulkDataManifest manifest) {
    return callService("notifyBulkDataAvailable", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->notifyBulkDataAvailable(clientId(), accessory, manifest, r);
                       });
}

// The vector may be empty, in which case the call is still made with a list of no manifests.
int TalvaneMobileAccessoryManager::sendBulkDataManifest(Accessory accessory, int manifestValue,
                                                        std::vector<BulkDataManifest> manifests) {
    return callService("sendBulkDataManifest", STATUS_FAIL_UNSPECIFIED,
                       [&](ITalvaneMobileAccessoryManager* s, int32_t* r) {
                           return s->sendBulkDataManifest(clientId(), accessory, manifestValue, manifests, r);
                       });
}

// Returns the mode byte as 0 to 255. Only the length is checked, so a mode that no DEVICE_MODE_*
// constant names is returned as it is.
int TalvaneMobileAccessoryManager::getDeviceMode(std::vector<uint8_t> advertisement) {
    // The vector must be longer than the offset: if the offset were 3, at least 4 bytes would be
    // needed.
    if (advertisement.size() <= static_cast<size_t>(ADV_OFFSET_DEVICE_MODE)) return STATUS_FAIL_INVALID_PARAM;
    return advertisement[ADV_OFFSET_DEVICE_MODE];
}

// The category byte sits at ADV_OFFSET_PRODUCT_CATEGORY; a 0 there means the category follows in
// the next byte. Either way the value returned is the category byte itself, so it compares
// directly with the PRODUCT_* constants (255 is PRODUCT_GENERIC, alias PRODUCT_GADGET); values no
// constant names are passed on unchanged for the caller to treat as it sees fit. An earlier form
// returned the byte repeated in both halves of a 16-bit number (byte * 257) when it was not 0,
// which matches no category; that form is not kept.
int TalvaneMobileAccessoryManager::getProductCategory(std::vector<uint8_t> advertisement) {
    const size_t offset = static_cast<size_t>(ADV_OFFSET_PRODUCT_CATEGORY);
    // Asks for both bytes up front, even when the first turns out to hold the category, so the
    // read of offset + 1 below stays in range. A shorter advertisement counts as having no
    // category.
    if (advertisement.size() < offset + 2) return PRODUCT_NONE;
    uint8_t category = advertisement[offset];
    // Bytes 0, 5 at the offset give 5; bytes 5, 0 give 5 through the last return; 0, 0 gives 0.
    if (category == 0) return advertisement[offset + 1];
    return category;
}

std::vector<uint8_t> TalvaneMobileAccessoryManager::getProductSpecificData(
        std::vector<uint8_t> /*advertisement*/) {
    return {};
}

// Only logs. The reset after a death is done by BinderDeathNotifier, the object that getService()
// links.
void TalvaneMobileAccessoryManager::binderDied(const android::wp<android::IBinder>& /*who*/) {
    __android_log_print(ANDROID_LOG_WARN, kTag, "TalvaneMobileAccessoryManager server died");
}

// Works in three steps: check under the lock that this notifier is still the current one, tell the
// client without the lock, then lock again and clear the connection.
void TalvaneMobileAccessoryManager::BinderDeathNotifier::binderDied(const android::wp<android::IBinder>& /*who*/) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "The KiroService has died. Aborting.");
    // A link that a losing concurrent lookup has not yet dropped reports the same death again;
    // by then a newer connection may be in place, and its client must not hear of a loss.
    auto current = [this] { return !exiting() && mBinderDeathNotifier.get() == this; };
    {
        std::lock_guard<std::mutex> guard(stateLock());
        // Returning here also covers process exit, when the statics must not be touched.
        if (!current()) return;
    }
    // Told outside the lock: the client's entry may call the manager again.
    if (snapshot(mKiroCallbackProxy) != nullptr) KiroClientCallbackProxy::serviceDisconnected();
    // Keeps this object alive to the end of the call even when the static held its last reference.
    sp<BinderDeathNotifier> self;
    // Declared after self, so it is destroyed first: the lock is released before self drops what
    // may be the last reference to this notifier.
    std::lock_guard<std::mutex> guard(stateLock());
    // Checked again because the lock was released while the client ran; if the current notifier
    // changed in that time, the state belongs to a newer connection and must be kept.
    if (!current()) return;
    mService.clear();
    // The id was issued by the service instance that died. Later calls send -1 until the client
    // calls registerClient() again.
    mClientId = -1;
    self = mBinderDeathNotifier;
    // Lets the next lookup create a new notifier, and makes a getService() call that linked this
    // one but has not cached yet see the mismatch and leave its proxy uncached.
    mBinderDeathNotifier.clear();
}

}  // namespace talvanekiro
}  // namespace talvane
