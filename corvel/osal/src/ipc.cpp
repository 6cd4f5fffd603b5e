// Pairing IPC over binder: one server process (the pairing daemon) and any number of client
// processes exchange opaque messages, each the written content of a serializer.
//
// Locking: the module keeps each half behind a shared_ptr so that a half dropped after a death
// notice stays alive for calls already inside it. The server's list lock and the client's
// binder lock are never held across a callback or an outgoing call; the client's send lock is
// held across its call, which is why the client's receive path (which may run nested in that
// very call, on the same thread) never takes it.

#include <new>

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <utils/String8.h>

#include "android/BpCorvelIPC.h"
#include "android/CorvelIPCClient.h"
#include "android/CorvelIPCServer.h"
#include "android/CorvelIPCWire.h"
#include "android/ICorvelIPC.h"
#include "osal_log.h"

namespace android {

// Carries messages between a server and its clients as synchronous binder transactions. A client
// connects by handing over its callback binder and gets back a result and an id; after that, every
// message starts with the sender's binder, and the receiver accepts it only if it knows that
// binder. Outgoing calls start in the C functions at the end, which fetch the current half from
// the module, while incoming ones reach it through onTransact(). A death notice removes one client
// from the server, but closes the client half for good, so that a new one must be initialised.
IMPLEMENT_META_INTERFACE(CorvelIPC, "com.talvane.android.service.corvelservice.ICorvelIPC")

namespace {

// The server registers under this name and the client looks it up, so both processes must be built
// with the same value.
constexpr char kServiceName[] = "com.talvane.corvel.CorvelService";

// Client ids travel as 32-bit values but are printed the way pointers are in the log.
void* idForLog(uint32_t clientId) {
    // Widened first, so that a 32-bit id converts cleanly where pointers have 64 bits.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(clientId));
}

// The process's two halves. Never destroyed: binder threads may still reach them while
// static objects are torn down at exit.
struct Module {
    // Guards the two pointers below, not the objects they lead to, which have locks of their own.
    std::mutex lock;
    std::shared_ptr<CorvelIPCClient> client;
    std::shared_ptr<CorvelIPCServer> server;
};

Module& module() {
    // The first call creates the module, and the language makes that safe when several threads
    // arrive together.
    static Module* m = new Module;
    return *m;
}

std::shared_ptr<CorvelIPCClient> currentClient() {
    // Returns a counted copy, so the half stays alive for the caller even if another thread drops
    // the module's reference right after.
    std::lock_guard<std::mutex> guard(module().lock);
    return module().client;
}

std::shared_ptr<CorvelIPCServer> currentServer() {
    std::lock_guard<std::mutex> guard(module().lock);
    return module().server;
}

// Drops `client` if it is still the module's client (a new one may have been made since).
void dropClient(const std::shared_ptr<CorvelIPCClient>& client) {
    std::lock_guard<std::mutex> guard(module().lock);
    if (module().client == client) module().client.reset();
}

// Undoes the early publication of a server whose registration failed, so that a later init can try
// again.
void dropServer(const std::shared_ptr<CorvelIPCServer>& server) {
    std::lock_guard<std::mutex> guard(module().lock);
    if (module().server == server) module().server.reset();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Wire layout

namespace corvelipc {

// Copies the four bytes in host order, which suits binder because both processes run on the same
// device.
status_t writeInt32Slot(Parcel* parcel, int32_t value) {
    return parcel->write(&value, sizeof(value));
}

// A parcel that ends too early gives an error status, which callers check before they use the
// value.
status_t readInt32Slot(const Parcel& parcel, int32_t* value) {
    return parcel.read(value, sizeof(*value));
}

// Lays out sender binder, length slot and payload, each padded to 4 bytes. A payload of 5 bytes
// takes 12 bytes after the binder: 05 00 00 00 for the length, then the 5 bytes and 3 of padding.
status_t writeMessage(Parcel* parcel, const sp<IBinder>& sender, const uint8_t* payload,
                      uint16_t length) {
    // The sender goes first because a receiver identifies its peer before it looks at the payload.
    status_t status = parcel->writeStrongBinder(sender);
    if (status != OK) return status;
    uint8_t slot[2];
    corvelOsal_endianPutLe16(slot, length);
    // Two bytes, which the parcel pads with zeros to the 4-byte slot peers expect.
    status = parcel->write(slot, sizeof(slot));
    if (status != OK) return status;
    return parcel->write(payload, length);
}

// Expects the parcel to be positioned just after the sender binder. The return value tells which
// part failed so that the caller can log it; err then holds a binder status or, when the
// serializer refused the data, an OSAL status.
PayloadError readPayload(const Parcel& parcel, corvelOsal_serializer_t* serializer,
                         int32_t* err) {
    uint8_t slot[2];
    // Reading 2 bytes moves the position on by 4, past the padding, so the payload starts at the
    // right place.
    status_t status = parcel.read(slot, sizeof(slot));
    if (status != OK) {
        *err = status;
        return PayloadError::kLength;
    }
    const uint16_t length = corvelOsal_endianGetLe16(slot);
    // Gives a pointer into the parcel itself, or null when fewer bytes remain than the length
    // claims, such as a length of 300 with 20 bytes left.
    const void* payload = parcel.readInplace(length);
    if (payload == nullptr) {
        *err = NOT_ENOUGH_DATA;
        return PayloadError::kPayload;
    }
    // A length of 0 is refused here: no sender of this protocol sends an empty message.
    const corvelOsal_status_t added = corvelOsal_serializerAdd(serializer, payload, length);
    if (added != CORVEL_OSAL_OK) {
        *err = added;
        return PayloadError::kPayload;
    }
    return PayloadError::kNone;
}

}  // namespace corvelipc

using corvelipc::PayloadError;
using corvelipc::readInt32Slot;
using corvelipc::readPayload;
using corvelipc::writeInt32Slot;
using corvelipc::writeMessage;

// ---------------------------------------------------------------------------------------------
// Client

CorvelIPCClient::CorvelIPCClient(const corvelOsal_ipcClientCallbacks_t& callbacks)
    : mCallbacks(callbacks) {}

CorvelIPCClient::~CorvelIPCClient() = default;

std::shared_ptr<CorvelIPCClient> CorvelIPCClient::instance() {
    return currentClient();
}

// Takes just the binder lock, so it can be called while another thread is inside a long
// transaction under the send lock.
sp<IBinder> CorvelIPCClient::callbackBinder() const {
    std::lock_guard<std::mutex> guard(mBinderLock);
    return mCallback;
}

// A null result means not connected; connect() and the receive path both rely on that.
sp<IBinder> CorvelIPCClient::serverBinder() const {
    std::lock_guard<std::mutex> guard(mBinderLock);
    return mServer;
}

// The caller holds mLock. The references are moved into locals under the binder lock, so that
// unlinking and the final releases, which can run other code, happen after it is let go. A null
// recipient means that the link was never made, and unlinking is skipped.
void CorvelIPCClient::releaseConnectionLocked() {
    sp<IBinder> callback;
    sp<IBinder> server;
    sp<IBinder::DeathRecipient> recipient;
    {
        std::lock_guard<std::mutex> guard(mBinderLock);
        callback = std::move(mCallback);
        server = std::move(mServer);
        recipient = std::move(mDeathRecipient);
        mCallback.clear();
        mServer.clear();
        mDeathRecipient.clear();
    }
    mClientId = 0;
    // A link left behind would tell a client that gave up on this server about its death.
    if (server != nullptr && recipient != nullptr) server->unlinkToDeath(recipient);
}

// Holds mLock for the whole handshake, so a send() or a death notice on another thread waits until
// the connection is either complete or undone. Once the server has died this object refuses to
// connect again.
corvelOsal_status_t CorvelIPCClient::connect(const String16& serviceName) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mClosed) return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    if (serverBinder() != nullptr) return CORVEL_OSAL_ERR_ALREADY_INITIALIZED;

    const sp<IServiceManager> serviceManager = defaultServiceManager();
    // The lookup can block for a while when the service is not registered. A missing server is
    // reported as a reason to try again, since it may simply not have started yet.
    const sp<IBinder> server =
            serviceManager != nullptr ? serviceManager->getService(serviceName) : nullptr;
    if (server == nullptr) {
        CORVEL_OSAL_LOGE("get service failed. name = %s", String8(serviceName).string());
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }

    // The server process holds on to this binder, so it refers to the client weakly; a strong
    // reference would keep a dropped client alive. weak_from_this() works because the client is
    // created inside a shared_ptr.
    const sp<IBinder> callback = new (std::nothrow) CorvelIPCClientCallback(weak_from_this());
    if (callback == nullptr) {
        CORVEL_OSAL_LOGE("allocate callback failed");
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    const sp<IBinder::DeathRecipient> recipient =
            new (std::nothrow) CorvelIPCClientDeathRecipient(weak_from_this());
    if (recipient == nullptr) {
        CORVEL_OSAL_LOGE("allocate death recipient failed");
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    // A failed step of the handshake is logged under this function's name and leaves nothing
    // behind.
    const char* const func = __func__;
    // Call it without holding mBinderLock, because releaseConnectionLocked() takes that lock and
    // it is not recursive. The line is passed in so that the log points at the failed step.
    const auto failed = [this, func](int line, const char* step,
                                     status_t status) -> corvelOsal_status_t {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "%s failed. err = %d", step, status);
        releaseConnectionLocked();
        return CORVEL_OSAL_ERR_GENERAL;
    };
    {
        // Set before the call: the server may send a first message from inside its connect
        // callback, and that message is only accepted from the server binder.
        std::lock_guard<std::mutex> binderGuard(mBinderLock);
        mServer = server;
        mCallback = callback;
    }

    // Linked before the connect call, so a server that dies during the handshake is noticed too.
    // Linking to a server that is already dead fails here.
    status_t status = server->linkToDeath(recipient, nullptr, 0);
    if (status != OK) return failed(__LINE__, "link to death", status);
    {
        std::lock_guard<std::mutex> binderGuard(mBinderLock);
        // Stored only after linking succeeded, so cleanup does not unlink something never linked.
        // The binder proxy holds its recipient weakly, so this reference is what keeps death
        // notices coming after connect() returns.
        mDeathRecipient = recipient;
    }

    Parcel data;
    Parcel reply;
    // The binder is the whole request; the server uses it as this client's identity in later
    // messages.
    status = data.writeStrongBinder(callback);
    if (status != OK) return failed(__LINE__, "write parcel", status);
    // Waits for the reply, which the server writes after its connect callback has returned.
    status = server->transact(ICorvelIPC::CORVEL_OSAL_IPC_CONNECT, data, &reply, 0);
    if (status != OK) return failed(__LINE__, "transact", status);

    int32_t result = 0;
    status = readInt32Slot(reply, &result);
    if (status != OK) return failed(__LINE__, "read err", status);
    // A refusal by the server is kept apart from a transport failure and returns the server's own
    // code. The id slot that follows is read only on success.
    if (result != CORVEL_OSAL_OK) {
        CORVEL_OSAL_LOGE("connect to IPC server failed. err = %u", static_cast<uint32_t>(result));
        releaseConnectionLocked();
        return result;
    }
    int32_t clientId = 0;
    status = readInt32Slot(reply, &clientId);
    if (status != OK) return failed(__LINE__, "read client_id", status);
    // A message sent from inside the server's connect callback arrives before this point and is
    // logged with id 0.
    mClientId = static_cast<uint32_t>(clientId);

    // Messages and death notices that arrive while no call is in progress need these threads.
    // Starting the pool a second time has no effect.
    ProcessState::self()->startThreadPool();
    CORVEL_OSAL_LOGI("ipc connect succeed. client_id = %p", idForLog(mClientId));
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t CorvelIPCClient::disconnect() {
    return CORVEL_OSAL_OK;
}

// Returns OK only after the server's receive callback has run and its result has come back. The
// send lock is not recursive, so a receive callback that runs nested in this call must not send on
// the same client.
corvelOsal_status_t CorvelIPCClient::send(const corvelOsal_serializer_t& serializer) {
    CORVEL_OSAL_LOGI("client_id = %p", idForLog(mClientId));
    std::lock_guard<std::mutex> guard(mLock);
    if (mClosed) return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    // Local references keep both binders alive for the transaction, so the binder lock can be
    // released before it starts.
    sp<IBinder> server;
    sp<IBinder> callback;
    {
        std::lock_guard<std::mutex> binderGuard(mBinderLock);
        server = mServer;
        callback = mCallback;
    }
    if (server == nullptr) {
        CORVEL_OSAL_LOGE("ipc client is not connected.");
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }

    Parcel data;
    Parcel reply;
    status_t status = writeMessage(&data, callback, serializer.data, serializer.next_add);
    if (status != OK) {
        CORVEL_OSAL_LOGE("write parcel failed. err = %d", status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    status = server->transact(ICorvelIPC::CORVEL_OSAL_IPC_MESSAGE, data, &reply, 0);
    if (status != OK) {
        CORVEL_OSAL_LOGE("transact failed. err = %d", status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    int32_t result = 0;
    status = readInt32Slot(reply, &result);
    if (status != OK) {
        CORVEL_OSAL_LOGE("read reply parcel failed. err = %d", status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // The message arrived but was refused, for instance because the server does not know this
    // client's binder; the server's code is passed on unchanged.
    if (result != CORVEL_OSAL_OK) {
        CORVEL_OSAL_LOGE("send failed. err = %u", static_cast<uint32_t>(result));
        return result;
    }
    return CORVEL_OSAL_OK;
}

// Reports the outcome in the reply's result slot and returns OK to binder even when the message is
// refused, so the sender can tell a refusal from a failed transaction.
status_t CorvelIPCClient::handleRemoteMessage(const Parcel& data, Parcel* reply) {
    corvelOsal_serializer_t serializer;
    corvelOsal_serializerInit(&serializer);
    // Starts as a failure; the branch that delivers the message is the one that changes it.
    int32_t result = CORVEL_OSAL_ERR_GENERAL;

    sp<IBinder> sender;
    // A remote object has one live proxy per process, so comparing pointers is enough to recognise
    // the server. The null test matters because serverBinder() is null as well when not connected,
    // and two nulls would match.
    const status_t status = data.readStrongBinder(&sender);
    int32_t err = 0;
    if (status != OK) {
        CORVEL_OSAL_LOGE("read stronger binder failed. err = %d", status);
    } else if (sender == nullptr || sender != serverBinder()) {
        CORVEL_OSAL_LOGE("received remote message from not connected remote");
    } else {
        // Reading the binder has moved the parcel on to the length slot, where readPayload() must
        // start.
        switch (readPayload(data, &serializer, &err)) {
        case PayloadError::kLength:
            CORVEL_OSAL_LOGE("read serializer.next_add failed. err = %d", err);
            break;
        case PayloadError::kPayload:
            CORVEL_OSAL_LOGE("read serializer.data failed. err = %d", err);
            break;
        case PayloadError::kNone:
            CORVEL_OSAL_LOGI("notify ipc client receive_cb(). client_id = %p, serializer.next_add = %u",
                             idForLog(mClientId), serializer.next_add);
            // The buffer now belongs to the callback.
            mCallbacks.receive_cb(&serializer);
            result = CORVEL_OSAL_OK;
            break;
        }
    }
    if (reply != nullptr) writeInt32Slot(reply, result);
    return OK;
}

// Returns true if this notice ended the current connection, and the caller drops the client and
// tells its owner only then. Taking mLock makes it wait for a connect() or send() still running.
bool CorvelIPCClient::handleRemoteDied(const wp<IBinder>& who) {
    CORVEL_OSAL_LOGI("client_id = %p", idForLog(mClientId));
    std::lock_guard<std::mutex> guard(mLock);
    const sp<IBinder> server = serverBinder();
    // A late notice for a server that this client has already let go of ends here.
    if (server == nullptr || who != server) {
        CORVEL_OSAL_LOGI("received binder died event with unknow binder");
        return false;
    }
    // The link died with the server: nothing to unlink, just let go of everything.
    {
        std::lock_guard<std::mutex> binderGuard(mBinderLock);
        mCallback.clear();
        mServer.clear();
        mDeathRecipient.clear();
    }
    mClientId = 0;
    // Threads that still hold a reference to this object now get a not-initialised error from
    // connect() and send() instead of using it further.
    mClosed = true;
    return true;
}

// Kept apart from handleRemoteDied() so that the callback runs after mLock has been released and
// may call back into this module.
void CorvelIPCClient::notifyDisconnected() {
    mCallbacks.disconnect_cb(CORVEL_OSAL_OK);
}

template <>
status_t CorvelIPCOwnerCallback<CorvelIPCClient>::onTransact(uint32_t code, const Parcel& data,
                                                             Parcel* reply, uint32_t flags) {
    (void)flags;
    if (code == ICorvelIPC::CORVEL_OSAL_IPC_MESSAGE) {
        // The strong reference lasts until the message has been handled, even if the module drops
        // the client meanwhile.
        const std::shared_ptr<CorvelIPCClient> client = mOwner.lock();
        if (client != nullptr) return client->handleRemoteMessage(data, reply);
        CORVEL_OSAL_LOGE("received remote message from not connected remote");
        if (reply != nullptr) writeInt32Slot(reply, CORVEL_OSAL_ERR_GENERAL);
        return OK;
    }
    // Nothing is written to the reply, so a peer that expects a result slot fails when it reads
    // it.
    CORVEL_OSAL_LOGE("op code is not supported. code = %u", code);
    return OK;
}

template <>
void CorvelIPCOwnerDeathRecipient<CorvelIPCClient>::binderDied(const wp<IBinder>& who) {
    // Once the module's reference is dropped below, this local one may be the last; it keeps the
    // client alive through its disconnect callback.
    const std::shared_ptr<CorvelIPCClient> client = mOwner.lock();
    if (client == nullptr || !client->handleRemoteDied(who)) return;
    // Dropped before the callback, so that the callback may make and connect a new client.
    dropClient(client);
    client->notifyDisconnected();
}

// ---------------------------------------------------------------------------------------------
// Server

CorvelIPCServer::CorvelIPCServer(const corvelOsal_ipcServerCallbacks_t& callbacks)
    : mCallbacks(callbacks) {}

CorvelIPCServer::~CorvelIPCServer() = default;

std::shared_ptr<CorvelIPCServer> CorvelIPCServer::instance() {
    return currentServer();
}

// Null until init() stores a binder, and null again after a failed registration.
sp<IBinder> CorvelIPCServer::callbackBinder() {
    std::lock_guard<std::mutex> guard(mLock);
    return mCallback;
}

size_t CorvelIPCServer::clientCount() {
    std::lock_guard<std::mutex> guard(mLock);
    return mClients.size();
}

#ifdef KIRO_TESTING
// Lets a test put the counter just before its wrap-around without making billions of connections.
void CorvelIPCServer::setLastClientIdForTesting(uint32_t id) {
    std::lock_guard<std::mutex> guard(mLock);
    mLastClientId = id;
}
#endif

// The caller holds mLock, which keeps the list of ids in use from changing during the scan.
uint32_t CorvelIPCServer::nextClientIdLocked() {
    // Counting up and skipping 0 and every id still in use: after a wrap-around an id can come
    // back, but never while the client that holds it lives.
    for (;;) {
        // With the counter at 4294967295 and client 1 still connected, the steps are 0, skipped,
        // then 1, in use, then 2, which is returned.
        ++mLastClientId;
        // 0 stands for no client, both in handleRemoteMessage() and in the check of
        // corvelOsal_ipcServerSend().
        if (mLastClientId == 0) continue;
        bool inUse = false;
        for (const auto& object : mClients) {
            if (object->clientId == mLastClientId) {
                inUse = true;
                break;
            }
        }
        if (!inUse) return mLastClientId;
    }
}

// Compares addresses, which is enough because the entry's strong reference keeps its proxy alive
// and its address from being reused. The caller holds mLock, and the result is owned by mClients.
CorvelIPCServer::CorvelIPCObject* CorvelIPCServer::findByBinderLocked(const IBinder* binder) {
    for (const auto& object : mClients) {
        if (object->binder.get() == binder) return object.get();
    }
    return nullptr;
}

corvelOsal_status_t CorvelIPCServer::init(const String16& serviceName) {
    const sp<IBinder> callback = new (std::nothrow) CorvelIPCServerCallback(weak_from_this());
    if (callback == nullptr) {
        CORVEL_OSAL_LOGE("allocate CorvelIPCServerCallback failed");
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Stored before registration, because a client can connect as soon as the name is visible,
        // and a message sent from its connect callback needs this binder as the sender.
        mCallback = callback;
    }
    const sp<IServiceManager> serviceManager = defaultServiceManager();
    // A missing service manager is turned into an error status so that both failures share the
    // cleanup below. The false argument keeps isolated processes from using the service.
    const status_t status = serviceManager != nullptr
                                    ? serviceManager->addService(serviceName, callback, false)
                                    : static_cast<status_t>(NO_INIT);
    if (status != OK) {
        CORVEL_OSAL_LOGE("add service failed. err = %d", status);
        std::lock_guard<std::mutex> guard(mLock);
        mCallback.clear();
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // The pool's threads serve the clients' calls; init() itself returns at once.
    ProcessState::self()->startThreadPool();
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t CorvelIPCServer::deinit() {
    return CORVEL_OSAL_OK;
}

// Looks up the target under the lock but calls it without, so other clients are served during the
// transaction. A client that dies in between makes the transaction fail with a general error,
// while an id that is not listed gives not found.
corvelOsal_status_t CorvelIPCServer::send(uint32_t clientId,
                                          const corvelOsal_serializer_t& serializer) {
    sp<IBinder> target;
    sp<IBinder> self;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& object : mClients) {
            if (object->clientId == clientId) {
                target = object->binder;
                break;
            }
        }
        // The receiving client compares this with the binder it connected to and refuses a message
        // from any other.
        self = mCallback;
    }
    if (target == nullptr) {
        CORVEL_OSAL_LOGE("ipc object is not found. client_id = %u", clientId);
        return CORVEL_OSAL_ERR_NOT_FOUND;
    }

    Parcel data;
    Parcel reply;
    status_t status = writeMessage(&data, self, serializer.data, serializer.next_add);
    if (status != OK) {
        CORVEL_OSAL_LOGE("write parcel failed. err = %u", static_cast<uint32_t>(status));
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // Waits until the client's receive callback has returned. During a connect callback, the
    // message is handled by the client thread that is still waiting in connect().
    status = target->transact(ICorvelIPC::CORVEL_OSAL_IPC_MESSAGE, data, &reply, 0);
    if (status != OK) {
        CORVEL_OSAL_LOGE("transact failed. err = %u", static_cast<uint32_t>(status));
        return CORVEL_OSAL_ERR_GENERAL;
    }
    int32_t result = 0;
    status = readInt32Slot(reply, &result);
    if (status != OK) {
        CORVEL_OSAL_LOGE("read reply parcel failed. err = %u", static_cast<uint32_t>(status));
        return CORVEL_OSAL_ERR_GENERAL;
    }
    if (result != CORVEL_OSAL_OK) {
        CORVEL_OSAL_LOGE("send failed. err = %u", static_cast<uint32_t>(result));
        return result;
    }
    return CORVEL_OSAL_OK;
}

// Checks, links and lists the client under mLock, then announces it without that lock, and writes
// the reply last. The client's connect() therefore returns after the server's owner has heard of
// it.
status_t CorvelIPCServer::handleRemoteConnect(const Parcel& data, Parcel* reply) {
    int32_t result = CORVEL_OSAL_OK;
    uint32_t clientId = 0;
    // Points to the object rather than to its place in mClients, so it stays valid when the list
    // changes or a death handler moves the entry out.
    CorvelIPCObject* added = nullptr;
    {
        std::lock_guard<std::mutex> guard(mLock);
        sp<IBinder> binder;
        status_t status = data.readStrongBinder(&binder);
        // A peer may send a null binder, which reads as OK: nothing could be linked to it or
        // told apart from another client's, so it is refused like an unreadable one.
        if (status == OK && binder == nullptr) status = UNEXPECTED_NULL;
        if (status != OK) {
            CORVEL_OSAL_LOGE("read stronger binder failed. err = %d", status);
            result = CORVEL_OSAL_ERR_GENERAL;
        } else if (const CorvelIPCObject* existing = findByBinderLocked(binder.get())) {
            // One binder stands for one connection: a second connect is refused and the first one
            // keeps its id.
            CORVEL_OSAL_LOGE("binder is already connected. handle = %u", existing->clientId);
            result = CORVEL_OSAL_ERR_GENERAL;
        } else {
            std::unique_ptr<CorvelIPCObject> object(new (std::nothrow) CorvelIPCObject);
            sp<IBinder::DeathRecipient> recipient;
            if (object != nullptr) {
                recipient = new (std::nothrow) CorvelIPCServerDeathRecipient(weak_from_this());
            }
            // The recipient is created only if the object was, so this one test covers both
            // allocations.
            if (recipient == nullptr) {
                CORVEL_OSAL_LOGE("allocate death recipient failed");
                result = CORVEL_OSAL_ERR_NO_MEMORY;
            } else if (const status_t linked = binder->linkToDeath(recipient, nullptr, 0);
                       linked != OK) {
                CORVEL_OSAL_LOGE("link to death failed. err = %d", linked);
                result = CORVEL_OSAL_ERR_GENERAL;
            } else {
                // The link already exists, but a death notice arriving now waits for mLock and
                // then finds the entry listed, so it is not lost.
                object->binder = binder;
                // The proxy holds the recipient weakly, so the entry must own it for as long as
                // the client is connected.
                object->deathRecipient = recipient;
                object->clientId = nextClientIdLocked();
                // Taken before the object becomes visible in the list, so a death handler cannot
                // report the disconnect until connect_cb() has returned.
                object->announced.lock();
                mClients.push_back(std::move(object));
                added = mClients.back().get();
                clientId = added->clientId;
            }
        }
    }
    if (result == CORVEL_OSAL_OK) {
        CORVEL_OSAL_LOGI("notify ipc server connect_cb(). client_id = %u", clientId);
        // The client is already listed and mLock is free, so the callback may send to this id
        // straight away.
        mCallbacks.connect_cb(CORVEL_OSAL_OK, clientId);
        // The object stays until a death handler has taken this lock too.
        added->announced.unlock();
    }
    // After a refusal the id slot carries 0, which the client does not read.
    if (reply != nullptr) {
        writeInt32Slot(reply, result);
        writeInt32Slot(reply, static_cast<int32_t>(clientId));
    }
    return OK;
}

status_t CorvelIPCServer::handleRemoteDisconnect(const Parcel& data, Parcel* reply) {
    (void)data;
    if (reply != nullptr) writeInt32Slot(reply, CORVEL_OSAL_OK);
    return OK;
}

// Works like the client's version but finds the sender in the list. Only the id is carried out of
// the lock, because the object may be removed as soon as the lock is free.
status_t CorvelIPCServer::handleRemoteMessage(const Parcel& data, Parcel* reply) {
    corvelOsal_serializer_t serializer;
    corvelOsal_serializerInit(&serializer);
    int32_t result = CORVEL_OSAL_ERR_GENERAL;
    uint32_t clientId = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        sp<IBinder> sender;
        const status_t status = data.readStrongBinder(&sender);
        if (status != OK) {
            CORVEL_OSAL_LOGE("read stronger binder failed. err = %d", status);
        } else if (const CorvelIPCObject* object = findByBinderLocked(sender.get());
                   object == nullptr || sender == nullptr) {
            CORVEL_OSAL_LOGE("received remote message from not connected remote");
        } else {
            clientId = object->clientId;
        }
    }
    // Still 0 if the sender was not recognised; the payload is then left unread and the reply
    // keeps its error.
    if (clientId != 0) {
        int32_t err = 0;
        switch (readPayload(data, &serializer, &err)) {
        case PayloadError::kLength:
            CORVEL_OSAL_LOGE("read serializer.next_add failed. err = %d", err);
            break;
        case PayloadError::kPayload:
            CORVEL_OSAL_LOGE("read serializer.data failed. err = %d", err);
            break;
        case PayloadError::kNone:
            CORVEL_OSAL_LOGI("notify ipc server receive_cb(). client_id = %p, serializer.next_write = %u",
                             idForLog(clientId), serializer.next_add);
            // The buffer now belongs to the callback.
            mCallbacks.receive_cb(clientId, &serializer);
            result = CORVEL_OSAL_OK;
            break;
        }
    }
    if (reply != nullptr) writeInt32Slot(reply, result);
    return OK;
}

// Takes the client out of the list first, so new sends to its id give not found, and only then
// waits and reports. The wait happens without mLock, so a connect callback that is still running
// can use the server meanwhile.
void CorvelIPCServer::handleRemoteDied(const wp<IBinder>& who) {
    // Declared before the guard on its own mutex below: locals are destroyed in reverse order, so
    // the mutex is unlocked before the object that contains it is freed.
    std::unique_ptr<CorvelIPCObject> object;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto it = mClients.begin(); it != mClients.end(); ++it) {
            if (who == (*it)->binder) {
                object = std::move(*it);
                mClients.erase(it);
                break;
            }
        }
        if (object == nullptr) {
            CORVEL_OSAL_LOGE("died binder object is not found");
            return;
        }
    }
    // Waits for a connect_cb of this client still running on another thread.
    std::lock_guard<std::mutex> announced(object->announced);
    CORVEL_OSAL_LOGI("notify ipc server disconnect_cb(). client_id = %p", idForLog(object->clientId));
    mCallbacks.disconnect_cb(CORVEL_OSAL_OK, object->clientId);
}

template <>
status_t CorvelIPCOwnerCallback<CorvelIPCServer>::onTransact(uint32_t code, const Parcel& data,
                                                             Parcel* reply, uint32_t flags) {
    (void)flags;
    // Holds the server for the whole call; the cases below share this one reference.
    const std::shared_ptr<CorvelIPCServer> server = mOwner.lock();
    switch (code) {
    case ICorvelIPC::CORVEL_OSAL_IPC_CONNECT:
    case ICorvelIPC::CORVEL_OSAL_IPC_DISCONNECT:
    case ICorvelIPC::CORVEL_OSAL_IPC_MESSAGE:
        // Only a server whose registration failed can be gone, and nobody reached it then.
        if (server == nullptr) {
            if (reply != nullptr) writeInt32Slot(reply, CORVEL_OSAL_ERR_GENERAL);
            return OK;
        }
        if (code == ICorvelIPC::CORVEL_OSAL_IPC_CONNECT) return server->handleRemoteConnect(data, reply);
        if (code == ICorvelIPC::CORVEL_OSAL_IPC_DISCONNECT) {
            return server->handleRemoteDisconnect(data, reply);
        }
        return server->handleRemoteMessage(data, reply);
    default:
        CORVEL_OSAL_LOGE("op code is not supported. code = %u", code);
        return OK;
    }
}

template <>
void CorvelIPCOwnerDeathRecipient<CorvelIPCServer>::binderDied(const wp<IBinder>& who) {
    // The server itself carries on after a client's death, so nothing is dropped from the module
    // here, unlike on the client side.
    const std::shared_ptr<CorvelIPCServer> server = mOwner.lock();
    if (server != nullptr) server->handleRemoteDied(who);
}

}  // namespace android

// ---------------------------------------------------------------------------------------------
// C interface

using android::CorvelIPCClient;
using android::CorvelIPCServer;

extern "C" {

// Only creates the client half; no binder call is made until corvelOsal_ipcClientConnect(). Both
// callbacks are required because they are later called without a null check.
corvelOsal_status_t corvelOsal_ipcClientInit(corvelOsal_ipcClientCallbacks_t callbacks) {
    if (callbacks.disconnect_cb == nullptr || callbacks.receive_cb == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Held from the check to the assignment, so two threads cannot both create a client.
    std::lock_guard<std::mutex> guard(android::module().lock);
    if (android::module().client != nullptr) {
        CORVEL_OSAL_LOGE("ipc client is already initialized.");
        return CORVEL_OSAL_ERR_ALREADY_INITIALIZED;
    }
    std::shared_ptr<CorvelIPCClient> client(new (std::nothrow) CorvelIPCClient(callbacks));
    if (client == nullptr) return CORVEL_OSAL_ERR_NO_MEMORY;
    android::module().client = std::move(client);
    return CORVEL_OSAL_OK;
}

// Every failure of the connection attempt itself is reported as try again, including a server that
// refused and a client that is already connected. A missing client half is the one case with a
// code of its own.
corvelOsal_status_t corvelOsal_ipcClientConnect(void) {
    const std::shared_ptr<CorvelIPCClient> client = android::currentClient();
    if (client == nullptr) {
        CORVEL_OSAL_LOGE("ipc client is not initialized.");
        return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    }
    const corvelOsal_status_t status =
            client->connect(android::String16(android::kServiceName));
    return status == CORVEL_OSAL_OK ? CORVEL_OSAL_OK : CORVEL_OSAL_ERR_TRY_AGAIN;
}

corvelOsal_status_t corvelOsal_ipcClientSend(corvelOsal_serializer_t* serializer) {
    const std::shared_ptr<CorvelIPCClient> client = android::currentClient();
    if (client == nullptr) {
        CORVEL_OSAL_LOGE("ipc client is not initialized.");
        return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    }
    // An empty message is stopped here, since the receiver would refuse a length of 0 anyway.
    if (serializer == nullptr || serializer->next_add == 0 || serializer->data == nullptr) {
        CORVEL_OSAL_LOGE("invalid parameter(s)");
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    // A message of exactly the maximum size still passes.
    if (serializer->next_add > CORVEL_OSAL_IPC_MAX_PAYLOAD_SIZE) {
        CORVEL_OSAL_LOGE("serializer too large. size = %u, max_payload_size = %u",
                         static_cast<unsigned>(serializer->next_add),
                         CORVEL_OSAL_IPC_MAX_PAYLOAD_SIZE);
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    return client->send(*serializer);
}

corvelOsal_status_t corvelOsal_ipcServerInit(corvelOsal_ipcServerCallbacks_t callbacks) {
    if (callbacks.connect_cb == nullptr || callbacks.disconnect_cb == nullptr ||
        callbacks.receive_cb == nullptr) {
        CORVEL_OSAL_LOGE("invalid parameters");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    std::shared_ptr<CorvelIPCServer> server;
    {
        // Released before init() runs, because callbacks of early clients may fetch the server,
        // which takes this lock.
        std::lock_guard<std::mutex> guard(android::module().lock);
        if (android::module().server != nullptr) {
            CORVEL_OSAL_LOGE("ipc server is already initialized");
            return CORVEL_OSAL_ERR_ALREADY_INITIALIZED;
        }
        server.reset(new (std::nothrow) CorvelIPCServer(callbacks));
        if (server == nullptr) return CORVEL_OSAL_ERR_NO_MEMORY;
        // Published before it registers: callbacks of the first clients may send at once.
        android::module().server = server;
    }
    // If registration fails the server is withdrawn again, so the caller may repeat the init
    // instead of being told that it is already initialised.
    const corvelOsal_status_t status = server->init(android::String16(android::kServiceName));
    if (status != CORVEL_OSAL_OK) {
        CORVEL_OSAL_LOGE("init failed. err = %u", static_cast<uint32_t>(status));
        android::dropServer(server);
    }
    return status;
}

corvelOsal_status_t corvelOsal_ipcServerDeinit(void) {
    const std::shared_ptr<CorvelIPCServer> server = android::currentServer();
    if (server == nullptr) return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    return server->deinit();
}

corvelOsal_status_t corvelOsal_ipcServerSend(uint32_t client_id,
                                             corvelOsal_serializer_t* serializer) {
    CORVEL_OSAL_LOGI("client_id = %u", client_id);
    // Id 0 is rejected like a null pointer, as no client is ever given it.
    if (client_id == 0 || serializer == nullptr) return CORVEL_OSAL_ERR_NULL_POINTER;
    if (serializer->next_add == 0 || serializer->data == nullptr) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    // The counted copy keeps the server alive until the transaction below has finished.
    const std::shared_ptr<CorvelIPCServer> server = android::currentServer();
    if (server == nullptr) return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    return server->send(client_id, *serializer);
}

}  // extern "C"
