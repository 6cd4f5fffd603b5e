// The Kiro accessory bridge: accessory requests forwarded to the Corvel agent, its events handed
// to the core's callbacks.
//
// Locking: requests are not serialised; each takes the Kiro mutex only to pick up the agent
// binder, which the death handling and the reconnect replace under it, and sends its own
// transaction without it. The reconnect looks the agent up and registers without it, then
// publishes the agent under it. Event handlers take it only to read their callback.

#include <string.h>

#include <mutex>
#include <new>

#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include "agent_service.h"
#include "android/BpCorvelOsalKiro.h"
#include "android/CorvelOsalKiroCallback.h"
#include "android/CorvelOsalKiroDeathRecipient.h"
#include "android/ICorvelOsalKiro.h"
#include "osal_log.h"

// Carries requests out to an agent over binder and brings its events back. Each request function
// takes a snapshot through target(), packs its arguments into a Parcel and sends one transaction.
// In the other direction CorvelOsalKiroCallback::onTransact picks a handler by code, which unpacks
// the Parcel and calls the registered callback. When the agent dies, binderDied reports state 0
// and starts a timer, whose callback reconnects and reports state 1. Both directions share one
// KiroModule, and requests are refused until it is initialised.
static_assert(sizeof(corvelOsal_kiroPeer_t) == 8, "a peer is 8 bytes on the wire");

namespace android {

IMPLEMENT_META_INTERFACE(CorvelOsalKiro, "com.talvane.android.service.corvelservice.ICorvelOsalKiro")

namespace {

using KiroModule = corvelagent::CallbackModule<CorvelOsalKiroCallback,
                                               CorvelOsalKiroDeathRecipient,
                                               corvelOsal_kiroCallbacks_t>;

// The functions here rely on getting the same module at each call, since a request on one thread
// must see the agent published by another.
KiroModule& kiro() { return corvelagent::leakedModule<KiroModule>(); }

// A snapshot for one request: whether the bridge is initialised and the agent it may call.
struct Target {
    bool initialized;
    // The strong reference keeps the binder object alive for the whole request, even if the death
    // handling drops the module's own reference meanwhile.
    sp<IBinder> agent;
};

Target target() {
    KiroModule& m = kiro();
    // Both fields are read under one lock, so the pair belongs to the same moment.
    std::lock_guard<std::mutex> guard(m.lock);
    return Target{m.initialized, m.agent};
}

// The caller passes its own name and line, so the log points at the request and not at this
// helper.
corvelOsal_status_t notInitialized(const char* func, int line) {
    CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "osal kiro is not initialized");
    return CORVEL_OSAL_ERR_NOT_INITIALIZED;
}

corvelOsal_status_t transact(const sp<IBinder>& agent, uint32_t code, const Parcel& data,
                             const char* func, int line) {
    Parcel reply;
    // Flags of 0 make this a two-way call that blocks until the agent has handled it, one more
    // reason to hold no lock here. The reply is not read, so CORVEL_OSAL_OK says that the
    // transaction went through and nothing about its result. The agent must not be null; callers
    // check that first.
    const status_t status = agent->transact(code, data, &reply, 0);
    if (status != OK) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "transact failed. err = %d",
                           status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t writeFailed(status_t status, const char* func, int line) {
    CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "write parcel failed. err = %d",
                       status);
    return CORVEL_OSAL_ERR_GENERAL;
}

// The field order is part of the wire format and must match readPeer: bda, then opaque.
status_t writePeer(Parcel* data, const corvelOsal_kiroPeer_t& peer) {
    const status_t status = corvelagent::writeBytes(data, peer.bda, sizeof(peer.bda));
    if (status != OK) return status;
    return corvelagent::writeBytes(data, peer.opaque, sizeof(peer.opaque));
}

// After a failure the peer may be only partly filled, so callers must drop the event.
status_t readPeer(const Parcel& data, corvelOsal_kiroPeer_t* peer) {
    const status_t status = corvelagent::readBytes(data, peer->bda, sizeof(peer->bda));
    if (status != OK) return status;
    return corvelagent::readBytes(data, peer->opaque, sizeof(peer->opaque));
}

// Only the low 8 bits of a status from the agent count: non-zero is a failure.
corvelOsal_status_t mapStatus(int32_t status) {
    // For example 0x100 maps to CORVEL_OSAL_OK, while 0x101 and -1 map to the general error.
    return (status & 0xff) != 0 ? CORVEL_OSAL_ERR_GENERAL : CORVEL_OSAL_OK;
}

// Takes a pointer to a field of the callback table, so one function serves callbacks of different
// types. Only the function pointer is copied under the lock; the caller runs it unlocked, because
// a callback that makes a request would otherwise block on the same mutex.
template <typename Callback>
Callback callbackOf(Callback corvelOsal_kiroCallbacks_t::*entry) {
    KiroModule& m = kiro();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.callbacks.*entry;
}

// Returns void so that a handler can log and leave in a single return statement.
void readFailed(status_t status) { CORVEL_OSAL_LOGE("read parcel failed. err = %d", status); }

void corvelOsal_kiroServiceConnectionStateChangedCallback(const Parcel& data) {
    const auto callback = callbackOf(&corvelOsal_kiroCallbacks_t::service_connection_changed_cb);
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("service_connection_changed_cb == NULL");
        return;
    }
    int32_t state = 0;
    // The state travels as a signed 32-bit integer and is handed on with the same bits as
    // unsigned.
    const status_t status = data.readInt32(&state);
    if (status != OK) return readFailed(status);
    CORVEL_OSAL_LOGI("notify kiro_service_connection_changed_cb(). state = %u",
                     static_cast<uint32_t>(state));
    callback(static_cast<uint32_t>(state));
}

void corvelOsal_kiroAccessoryStateChangedCallback(const Parcel& data) {
    const auto callback = callbackOf(&corvelOsal_kiroCallbacks_t::accessory_state_changed_cb);
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("accessory_state_changed_cb == NULL");
        return;
    }
    corvelOsal_kiroPeer_t peer;
    int32_t state = 0;
    int32_t status = 0;
    // Reads follow the wire order of peer, state and status. Each runs only if the one before
    // succeeded, so the first error is kept and a half-read event is not delivered.
    status_t read = readPeer(data, &peer);
    if (read == OK) read = data.readInt32(&state);
    if (read == OK) read = data.readInt32(&status);
    if (read != OK) return readFailed(read);
    // The peer lives on this stack frame, so the core must copy it to keep it beyond the callback.
    callback(&peer, static_cast<uint32_t>(state), mapStatus(status));
}

void corvelOsal_kiroMessageSentCallback(const Parcel& data) {
    const auto callback = callbackOf(&corvelOsal_kiroCallbacks_t::message_sent_cb);
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("message_sent_cb == NULL");
        return;
    }
    corvelOsal_kiroPeer_t peer;
    int32_t status = 0;
    // Same layout as the accessory state event, but without a state between peer and status.
    status_t read = readPeer(data, &peer);
    if (read == OK) read = data.readInt32(&status);
    if (read != OK) return readFailed(read);
    callback(&peer, mapStatus(status));
}

void corvelOsal_kiroMessageReceivedCallback(const Parcel& data) {
    const auto callback = callbackOf(&corvelOsal_kiroCallbacks_t::kiro_message_received_cb);
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("kiro_message_received_cb == NULL");
        return;
    }
    corvelOsal_kiroPeer_t peer;
    uint32_t size = 0;
    status_t read = readPeer(data, &peer);
    // The size comes before the bytes, because it decides how large a buffer to allocate.
    if (read == OK) read = corvelagent::readLow8(data, &size);
    if (read != OK) return readFailed(read);
    // An empty message gets no buffer, so it is reported as such and not delivered.
    uint8_t* buffer = static_cast<uint8_t*>(corvelOsal_heapCalloc(size, 1));
    if (buffer == nullptr) {
        CORVEL_OSAL_LOGE("alloc memory for message failed. size = %u", size);
        return;
    }
    // The bytes are delivered only when the read succeeds, so the core does not see a partly
    // filled message.
    read = corvelagent::readBytes(data, buffer, size);
    if (read != OK) {
        readFailed(read);
    } else {
        callback(&peer, buffer, size);
    }
    // Freed on both paths once the callback has returned; the core must copy what it wants to
    // keep.
    corvelOsal_heapFree(buffer);
}

// Makes one reconnect attempt with the module, the register code and two hooks. The first hook has
// nothing to add for Kiro and returns true; the second reports the new connection.
void corvelOsal_kiroTimerCallback(void* /*user_data*/) {
    KiroModule& m = kiro();
    corvelagent::reconnectOnce(
        m, ICorvelOsalKiro::CORVEL_OSAL_KIRO_REGISTER_CALLBACK,
        [](const sp<IBinder>&, const sp<IBinder::DeathRecipient>&) { return true; },
        [&m](std::unique_lock<std::mutex>& guard) {
            // The guard arrives locked. The callback is copied while it is held and called after
            // unlocking, so the core may send requests from inside it. State 1 is the counterpart
            // of the 0 sent by binderDied.
            const auto callback = m.callbacks.service_connection_changed_cb;
            guard.unlock();
            if (callback != nullptr) callback(1);
        },
        __func__, __LINE__);
}

}  // namespace

// Handled codes return OK even if the event was dropped for lack of a callback or because of a bad
// Parcel; such cases appear just in the log. Unknown codes go to the base class.
status_t CorvelOsalKiroCallback::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                            uint32_t flags) {
    switch (code) {
        case ICorvelOsalKiro::CORVEL_OSAL_KIRO_SERVICE_CONNECTION_CHANGED:
            corvelOsal_kiroServiceConnectionStateChangedCallback(data);
            return OK;
        case ICorvelOsalKiro::CORVEL_OSAL_KIRO_ACCESSORY_STATE_CHANGED:
            corvelOsal_kiroAccessoryStateChangedCallback(data);
            return OK;
        case ICorvelOsalKiro::CORVEL_OSAL_KIRO_MESSAGE_SENT:
            corvelOsal_kiroMessageSentCallback(data);
            return OK;
        case ICorvelOsalKiro::CORVEL_OSAL_KIRO_MESSAGE_RECEIVED:
            corvelOsal_kiroMessageReceivedCallback(data);
            return OK;
        default:
            CORVEL_OSAL_LOGW("opcode is not handled. code = %u", code);
            return BnCorvelOsalKiro::onTransact(code, data, reply, flags);
    }
}

void CorvelOsalKiroDeathRecipient::binderDied(const wp<IBinder>& who) {
    KiroModule& m = kiro();
    std::unique_lock<std::mutex> guard(m.lock);
    // Runs with the lock held. On false the death is ignored: no state is reported and no timer
    // starts.
    if (!corvelagent::forgetDeadAgentLocked(m, who, __func__, __LINE__)) return;
    const auto callback = m.callbacks.service_connection_changed_cb;
    guard.unlock();
    // The bridge reconnects even without a connection callback: requests must work again once
    // the agent is back.
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("service_connection_changed_cb == NULL");
    } else {
        CORVEL_OSAL_LOGI("binder is died. state = %u", 0u);
        // State 0 is reported before the timer starts, so the core hears of the loss before this
        // timer can lead to state 1. The lock is already released, so the callback may make
        // requests.
        callback(0);
    }
    corvelagent::startReconnectTimer(&m.timer, corvelagent::retryPeriodMs(), __func__, __LINE__);
}

}  // namespace android

using android::Parcel;
using android::Target;
namespace agent = android::corvelagent;

extern "C" {

corvelOsal_status_t corvelOsal_kiroInit(const corvelOsal_kiroCallbacks_t* callbacks) {
    const agent::InitTexts texts{"kiro is already initialized",
                                 {"allocate callback failed", "allocate callback failed"},
                                 "osal kiro is initialized"};
    // Hands over the same register code that the timer callback uses, so the first registration
    // and a later reconnect ask the agent for the same thing.
    return agent::initWithCallbacks<android::CorvelOsalKiroCallback,
                                    android::CorvelOsalKiroDeathRecipient>(
        android::kiro(), callbacks, texts, android::corvelOsal_kiroTimerCallback,
        android::ICorvelOsalKiro::CORVEL_OSAL_KIRO_REGISTER_CALLBACK, __func__, __LINE__);
}

// Leaves the module untouched, so an initialised bridge keeps its callbacks and its agent.
corvelOsal_status_t corvelOsal_kiroDeinit(void) { return CORVEL_OSAL_ERR_NOT_SUPPORTED; }

corvelOsal_status_t corvelOsal_kiroPeerAvailable(const uint8_t* bda) {
    // Here the argument is checked before the state, so a null address gives the null pointer
    // error even before initialisation. The other requests report the missing initialisation
    // first.
    if (bda == nullptr) {
        CORVEL_OSAL_LOGE("bda = NULL");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    const Target t = android::target();
    if (!t.initialized) return android::notInitialized(__func__, __LINE__);
    // A missing agent may come back through the reconnect, so the caller is told to try again.
    if (t.agent == nullptr) {
        CORVEL_OSAL_LOGE("kiro_agent = NULL ");
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }
    Parcel data;
    // The caller must supply CORVEL_OSAL_BTLE_BDA_SIZE readable bytes; a bare pointer gives no way
    // to check that.
    const android::status_t status = agent::writeBytes(&data, bda, CORVEL_OSAL_BTLE_BDA_SIZE);
    if (status != android::OK) return android::writeFailed(status, __func__, __LINE__);
    return android::transact(t.agent, android::ICorvelOsalKiro::CORVEL_OSAL_KIRO_PEER_AVAILABLE,
                             data, __func__, __LINE__);
}

corvelOsal_status_t corvelOsal_kiroConnect(const corvelOsal_kiroPeer_t* peer) {
    const Target t = android::target();
    if (!t.initialized) return android::notInitialized(__func__, __LINE__);
    // A null peer yields CORVEL_OSAL_ERR_TRY_AGAIN, the same code as a missing agent; just the log
    // tells them apart.
    if (peer == nullptr) {
        CORVEL_OSAL_LOGE("NULL pointer");
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }
    if (t.agent == nullptr) {
        CORVEL_OSAL_LOGE("kiro_agent = NULL ");
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }
    Parcel data;
    const android::status_t status = android::writePeer(&data, *peer);
    if (status != android::OK) return android::writeFailed(status, __func__, __LINE__);
    return android::transact(t.agent, android::ICorvelOsalKiro::CORVEL_OSAL_KIRO_CONNECT, data,
                             __func__, __LINE__);
}

corvelOsal_status_t corvelOsal_kiroDisconnect(const corvelOsal_kiroPeer_t* peer) {
    const Target t = android::target();
    if (!t.initialized) return android::notInitialized(__func__, __LINE__);
    // Both causes share one message and one code here, so neither the log nor the result shows
    // which it was.
    if (peer == nullptr || t.agent == nullptr) {
        CORVEL_OSAL_LOGE("NULL pointer");
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }
    Parcel data;
    const android::status_t status = android::writePeer(&data, *peer);
    if (status != android::OK) return android::writeFailed(status, __func__, __LINE__);
    return android::transact(t.agent, android::ICorvelOsalKiro::CORVEL_OSAL_KIRO_DISCONNECT, data,
                             __func__, __LINE__);
}

// The length type limits a message to 255 bytes.
corvelOsal_status_t corvelOsal_kiroSendMessage(const corvelOsal_kiroPeer_t* peer,
                                               const uint8_t* data, uint8_t length) {
    const Target t = android::target();
    if (!t.initialized) return android::notInitialized(__func__, __LINE__);
    if (peer == nullptr || t.agent == nullptr) {
        CORVEL_OSAL_LOGE("NULL pointer");
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }
    // A null pointer is accepted with length 0, which stands for an empty message.
    if (data == nullptr && length != 0) {
        CORVEL_OSAL_LOGE("invalid parameter(s)");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    Parcel request;
    android::status_t status = android::writePeer(&request, *peer);
    // The layout is peer, length as a 32-bit integer, then the bytes, so a three-byte message is
    // sent as peer, 3 and its three bytes. An error skips the remaining writes and nothing is
    // sent.
    if (status == android::OK) status = request.writeInt32(length);
    if (status == android::OK) status = agent::writeBytes(&request, data, length);
    if (status != android::OK) return android::writeFailed(status, __func__, __LINE__);
    return android::transact(t.agent, android::ICorvelOsalKiro::CORVEL_OSAL_KIRO_SEND_MESSAGE,
                             request, __func__, __LINE__);
}

}  // extern "C"
