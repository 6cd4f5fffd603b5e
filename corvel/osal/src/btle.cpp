// The BTLE bridge: Bluetooth LE requests forwarded to the Corvel agent, its events handed to
// the core's callbacks.
//
// Locking: the BTLE mutex serialises the requests, held across their transactions, and guards
// the module state. Event handlers take it only to read their callback. It is never held while
// a callback of the core runs, nor by initialisation or the reconnect across the agent lookup
// or their own transactions: while the agent is gone requests must answer -14 at once.

#include <stddef.h>
#include <string.h>

#include <mutex>
#include <new>

#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <utils/String16.h>

#include "agent_service.h"
#include "android/BpCorvelOsalBtLe.h"
#include "android/CorvelOsalBtLeCallback.h"
#include "android/CorvelOsalBtLeDeathRecipient.h"
#include "android/ICorvelOsalBtLe.h"
#include "osal_log.h"

// These asserts pin the record handed to scan_result_cb byte by byte. With data at offset 6 and
// data_len at 38, the payload has at most 32 bytes; rssi then starts at 40 and its four bytes end
// the record at 44. A changed field stops the build here instead of shifting what the callback
// reads.
static_assert(sizeof(corvelOsal_btleBda_t) == 6, "address is 6 bytes");
static_assert(offsetof(corvelOsal_btleScanResult_t, data) == 6, "scan result layout");
static_assert(offsetof(corvelOsal_btleScanResult_t, data_len) == 38, "scan result layout");
static_assert(offsetof(corvelOsal_btleScanResult_t, rssi) == 40, "scan result layout");
static_assert(sizeof(corvelOsal_btleScanResult_t) == 44, "scan result layout");

namespace android {

// Supplies the definitions that DECLARE_META_INTERFACE only declares, with this string as the
// descriptor. No request below writes it into a parcel, so it plays no part in dispatching the
// codes.
IMPLEMENT_META_INTERFACE(CorvelOsalBtLe, "com.talvane.android.service.corvelservice.ICorvelOsalBtLe")

namespace {

using BtleModule = corvelagent::CallbackModule<CorvelOsalBtLeCallback,
                                               CorvelOsalBtLeDeathRecipient,
                                               corvelOsal_btleCallbacks_t>;

// Requests, event handlers, the death recipient and the reconnect timer all reach the lock, the
// agent and the callbacks through this accessor, so they work on the same state.
BtleModule& btle() { return corvelagent::leakedModule<BtleModule>(); }

// What every request checks once its arguments are fine: -25 before init, -14 without agent.
corvelOsal_status_t readyLocked(const BtleModule& m, const char* func, int line) {
    // Initialisation is tested before the agent so that a caller who forgot init gets -25 even if
    // the agent pointer is null too. -14 is thus kept for a bridge that is set up but has lost its
    // agent, where a later retry can succeed.
    if (!m.initialized) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "osal btle is not initialized");
        return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    }
    if (m.agent == nullptr) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "btle_agent_binder = NULL ");
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }
    return CORVEL_OSAL_OK;
}

// One request to the agent; -1 when the transport fails.
corvelOsal_status_t transactLocked(const BtleModule& m, uint32_t code, const Parcel& data,
                                   Parcel* reply, const char* func, int line) {
    // Flags of 0 make this a synchronous call: the thread waits for the agent while the caller
    // holds the module lock, and other requests queue behind it. Only the transport result is
    // judged here; whatever the agent put into the reply is left to the caller.
    const status_t status = m.agent->transact(code, data, reply, 0);
    if (status != OK) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "transact failed. err = %d",
                           status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    return CORVEL_OSAL_OK;
}

// An answer that cannot be read is a failed request, never a made-up value.
corvelOsal_status_t replyRead(status_t status, const char* func, int line) {
    if (status == OK) return CORVEL_OSAL_OK;
    CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "read reply parcel failed. err = %d",
                       status);
    return CORVEL_OSAL_ERR_GENERAL;
}

// Used when a parcel could not be filled. The request is given up before transact, so the agent
// never sees a half-written argument list.
corvelOsal_status_t writeFailed(status_t status, const char* func, int line) {
    CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "write parcel failed. err = %d",
                       status);
    return CORVEL_OSAL_ERR_GENERAL;
}

// A request that carries one address and whose reply is not read (codes 206 and 210 share the
// request; 206 reads its reply itself).
corvelOsal_status_t addressRequestLocked(const BtleModule& m, uint32_t code,
                                         const corvelOsal_btleBda_t& address, Parcel* reply,
                                         const char* func, int line) {
    Parcel data;
    // The six address bytes go through writeBytes, the counterpart of the readBytes used for
    // addresses in replies and events. Both sides must keep to this encoding, as the parcel holds
    // no type marks to reveal a mismatch.
    const status_t status = corvelagent::writeBytes(&data, address.address, sizeof(address.address));
    if (status != OK) return writeFailed(status, func, line);
    return transactLocked(m, code, data, reply, func, line);
}

// A request without arguments.
corvelOsal_status_t bareRequestLocked(const BtleModule& m, uint32_t code, Parcel* reply,
                                      const char* func, int line) {
    Parcel data;
    return transactLocked(m, code, data, reply, func, line);
}

// The whole path of a request with neither arguments nor results, taken by starting and stopping a
// scan. The readiness check and the transaction share one lock scope, so the agent pointer that
// was checked is the one that is used.
corvelOsal_status_t emptyRequest(uint32_t code, const char* func, int line) {
    BtleModule& m = btle();
    std::lock_guard<std::mutex> guard(m.lock);
    corvelOsal_status_t status = readyLocked(m, func, line);
    if (status != CORVEL_OSAL_OK) return status;
    Parcel reply;
    return bareRequestLocked(m, code, &reply, func, line);
}

// A reply of one int32, handed out as an unsigned state; `out` is written only when it was read.
corvelOsal_status_t readState(const Parcel& reply, uint32_t* out, const char* func, int line) {
    int32_t state = 0;
    const corvelOsal_status_t status = replyRead(reply.readInt32(&state), func, line);
    // The cast keeps the bit pattern, so an agent value of -1 would reach the caller as
    // 4294967295. When the read fails, the caller's variable keeps its old content and the error
    // status is the only result.
    if (status == CORVEL_OSAL_OK) *out = static_cast<uint32_t>(state);
    return status;
}

// Logged as a warning, while the other request failures in this bridge are mostly errors. The text
// is passed as an argument to "%s", so a percent sign in it would be printed and not interpreted.
corvelOsal_status_t nullParameter(const char* func, int line, const char* text = "NULL parameter") {
    CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_WARNING, func, line, "%s", text);
    return CORVEL_OSAL_ERR_NULL_POINTER;
}

// Copies one entry of the callback table under the lock and releases the lock on return. The
// handler then calls the copy unlocked, so a core callback may issue a BTLE request itself; with
// the non-recursive mutex still held, that request would block forever.
template <typename Callback>
Callback callbackOf(Callback corvelOsal_btleCallbacks_t::*entry) {
    BtleModule& m = btle();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.callbacks.*entry;
}

// Turns an unreadable event into a status for the agent. onTransact writes it into the reply, so
// the agent sees a rejected event and not a failed binder call.
int32_t readFailed(status_t status) {
    CORVEL_OSAL_LOGE("read parcel failed. err = %d", status);
    return CORVEL_OSAL_ERR_INVALID_PARAM;
}

int32_t corvelOsal_btleAdapterStateChangedCallback(const Parcel& data) {
    // The callback is looked up before the parcel is read. Without one the event is dropped and
    // the agent gets the null-pointer status, even if the parcel was malformed as well.
    const auto callback = callbackOf(&corvelOsal_btleCallbacks_t::adapter_state_change_cb);
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("adapter_state_change_cb == NULL");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    int32_t state = 0;
    const status_t status = data.readInt32(&state);
    if (status != OK) return readFailed(status);
    // The core receives a status derived from the state: 0 is passed on as (general error, 0), any
    // other value as (OK, value). The agent still gets OK in both cases, because the event itself
    // was delivered.
    const corvelOsal_status_t result = state == 0 ? CORVEL_OSAL_ERR_GENERAL : CORVEL_OSAL_OK;
    CORVEL_OSAL_LOGI("status = %d, state = %u", result, static_cast<uint32_t>(state));
    callback(result, static_cast<uint32_t>(state));
    return CORVEL_OSAL_OK;
}

int32_t corvelOsal_btleScanResultCallback(const Parcel& data) {
    const auto callback = callbackOf(&corvelOsal_btleCallbacks_t::scan_result_cb);
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("scan_result_cb == NULL");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    corvelOsal_btleScanResult_t result;
    // Clears the tail of the payload and any padding too. A 10-byte advertisement therefore
    // reaches the callback with zeros after its tenth byte and not with leftovers from the stack.
    memset(&result, 0, sizeof(result));
    // The fields must be read in the agent's order: address, signal strength, length, payload.
    // Each read runs only if the one before succeeded, so the first error is kept and reported
    // once at the end of the chain.
    status_t status = corvelagent::readBytes(data, result.bda, sizeof(result.bda));
    if (status == OK) status = data.readInt32(&result.rssi);
    uint32_t size = 0;
    if (status == OK) status = corvelagent::readLow8(data, &size);
    if (status != OK) return readFailed(status);
    // The length comes from the parcel and must be checked before it is used as a copy size. A
    // length of 32 just fits the array; 33 is refused before any payload byte is read, and the
    // callback is not called.
    if (size > sizeof(result.data)) {
        CORVEL_OSAL_LOGE("invalid scan data size. size = %u", size);
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    status = corvelagent::readBytes(data, result.data, size);
    if (status != OK) return readFailed(status);
    result.data_len = static_cast<uint8_t>(size);
    // The record lives on this handler's stack. The callback has to copy whatever it wants to
    // keep, since the pointer is invalid once the handler returns.
    callback(&result);
    return CORVEL_OSAL_OK;
}

int32_t corvelOsal_btleBondStateChangedCallback(const Parcel& data) {
    const auto callback = callbackOf(&corvelOsal_btleCallbacks_t::bond_state_changed_cb);
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("bond_state_changed_cb == NULL");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Also a stack buffer, lent to the callback only for the duration of the call. The two states
    // follow the address, new before previous, and swapping the reads would silently swap the
    // meaning of the transition.
    uint8_t bda[CORVEL_OSAL_BTLE_BDA_SIZE];
    int32_t newState = 0;
    int32_t prevState = 0;
    status_t status = corvelagent::readBytes(data, bda, sizeof(bda));
    if (status == OK) status = data.readInt32(&newState);
    if (status == OK) status = data.readInt32(&prevState);
    if (status != OK) return readFailed(status);
    CORVEL_OSAL_LOGI("bda = %02x%02x%02x%02x%02x%02x, new_state = %u, prev_state = %u", bda[0],
                     bda[1], bda[2], bda[3], bda[4], bda[5], static_cast<uint32_t>(newState),
                     static_cast<uint32_t>(prevState));
    callback(bda, static_cast<uint32_t>(newState), static_cast<uint32_t>(prevState));
    return CORVEL_OSAL_OK;
}

void corvelOsal_btleInitTimerCallback(void* /*user_data*/) {
    BtleModule& m = btle();
    // Saved outside the lambdas because __func__ inside a lambda names its call operator, which
    // would make the log lines useless for finding this function.
    const char* const func = __func__;
    // Carries the answer from the first lambda to the second: the query runs without the module
    // lock, while the report needs the callback that the lock guards. It stays 0 when no state
    // could be read, and 0 is not reported.
    int32_t adapterState = 0;
    corvelagent::reconnectOnce(
        m, ICorvelOsalBtLe::CORVEL_OSAL_BTLE_REGISTER_CALLBACK,
        [&](const sp<IBinder>& agent, const sp<IBinder::DeathRecipient>& recipient) {
            Parcel data;
            Parcel reply;
            // Asks for the adapter state as part of reconnecting, since the core was told "off"
            // when the agent died and has to learn if the adapter is on again.
            const status_t status = agent->transact(
                ICorvelOsalBtLe::CORVEL_OSAL_BTLE_GET_ADAPTER_STATE, data, &reply, 0);
            if (status != OK) {
                CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, __LINE__,
                                   "transact failed. err = %d", status);
                // A failed query abandons this agent, so the death link is removed before false is
                // returned. Otherwise the recipient would stay attached to a binder the bridge has
                // not taken over.
                agent->unlinkToDeath(recipient, nullptr, 0);
                return false;
            }
            // Registered either way; an unreadable state only means nothing is reported.
            if (reply.readInt32(&adapterState) != OK) adapterState = 0;
            return true;
        },
        [&](std::unique_lock<std::mutex>& guard) {
            // The callback is copied while the lock is held, then the lock is dropped for the
            // call. Only state 1 is announced: for 0 the core already has the "off" report from
            // binderDied, and other values stay silent here.
            const auto callback = m.callbacks.adapter_state_change_cb;
            guard.unlock();
            if (adapterState == 1 && callback != nullptr) callback(CORVEL_OSAL_OK, 1);
        },
        func, __LINE__);
}

}  // namespace

// Entry point for the agent's events, running on a binder thread. Each known code goes to its
// handler, whose result becomes the int32 in the reply; an unknown code is left to the base class
// and gets no status word from here.
status_t CorvelOsalBtLeCallback::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                            uint32_t flags) {
    int32_t result = 0;
    switch (code) {
        case ICorvelOsalBtLe::CORVEL_OSAL_BTLE_ADAPTER_STATE_CHANGED:
            result = corvelOsal_btleAdapterStateChangedCallback(data);
            break;
        case ICorvelOsalBtLe::CORVEL_OSAL_BTLE_SCAN_RESULT:
            result = corvelOsal_btleScanResultCallback(data);
            break;
        case ICorvelOsalBtLe::CORVEL_OSAL_BTLE_BOND_STATE_CHANGED:
            result = corvelOsal_btleBondStateChangedCallback(data);
            break;
        default:
            CORVEL_OSAL_LOGW("opcode is not handled. code = %u", code);
            return BnCorvelOsalBtLe::onTransact(code, data, reply, flags);
    }
    // The reply pointer may be null, in which case the handler's result is simply dropped. The
    // event has been processed by then either way.
    if (reply != nullptr) reply->writeInt32(result);
    // The agent reads the result, so the call itself succeeded.
    return OK;
}

// Runs when the agent's process goes away. It forgets the agent, reports the adapter as off and
// then starts the reconnect timer. The timer comes last so that the "on" report of the reconnect
// it triggers cannot overtake the "off" report made here.
void CorvelOsalBtLeDeathRecipient::binderDied(const wp<IBinder>& who) {
    BtleModule& m = btle();
    std::unique_lock<std::mutex> guard(m.lock);
    // A notice that does not lead to an agent being forgotten ends here, with neither a report to
    // the core nor a timer start.
    if (!corvelagent::forgetDeadAgentLocked(m, who, __func__, __LINE__)) return;
    const auto callback = m.callbacks.adapter_state_change_cb;
    guard.unlock();
    // The bridge reconnects even without an adapter callback: requests must work again once
    // the agent is back.
    if (callback == nullptr) {
        CORVEL_OSAL_LOGW("adapter_state_change_cb == NULL");
    } else {
        CORVEL_OSAL_LOGI("binder is died. status = %d, state = %u", CORVEL_OSAL_ERR_GENERAL, 0u);
        // The same pair that an adapter event with state 0 produces, so the core handles a lost
        // agent and a switched-off adapter in one way.
        callback(CORVEL_OSAL_ERR_GENERAL, 0);
    }
    corvelagent::startReconnectTimer(&m.timer, corvelagent::retryPeriodMs(), __func__, __LINE__);
}

}  // namespace android

using android::BtleModule;
using android::Parcel;
namespace agent = android::corvelagent;

extern "C" {

// Contributes only what is specific to BTLE: the module, the two binder classes, the log texts,
// the reconnect function and register code 201. The shared routine does the work and its status is
// returned unchanged. The texts are matched by position, so their order matters.
corvelOsal_status_t corvelOsal_btleInit(const corvelOsal_btleCallbacks_t* callbacks) {
    const agent::InitTexts texts{"btle is already initialized",
                                 {"allocate btle_agent_callback_binder failed",
                                  "allocate btle_death_recipient failed"},
                                 "osal btle is initialized"};
    return agent::initWithCallbacks<android::CorvelOsalBtLeCallback,
                                    android::CorvelOsalBtLeDeathRecipient>(
        android::btle(), callbacks, texts, android::corvelOsal_btleInitTimerCallback,
        android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_REGISTER_CALLBACK, __func__, __LINE__);
}

// Changes no state: after a call the module is still initialised, its callbacks can still fire and
// requests go on working.
corvelOsal_status_t corvelOsal_btleDeinit(void) { return CORVEL_OSAL_ERR_NOT_SUPPORTED; }

// OK means that the transaction reached the agent, not that scanning has begun, because the reply
// is not examined. Devices that are found arrive later through scan_result_cb.
corvelOsal_status_t corvelOsal_btleStartScan(void) {
    return android::emptyRequest(android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_START_SCAN, __func__,
                                 __LINE__);
}

corvelOsal_status_t corvelOsal_btleStopScan(void) {
    return android::emptyRequest(android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_STOP_SCAN, __func__,
                                 __LINE__);
}

corvelOsal_status_t corvelOsal_btleSetLinkKey(corvelOsal_btleBda_t address, const char* name,
                                              corvelOsal_btleLinkKey_t link_key,
                                              const uint16_t* uuids, uint8_t uuid_count) {
    BtleModule& m = android::btle();
    std::lock_guard<std::mutex> guard(m.lock);
    // A null list is accepted when the count is 0, so a device without UUIDs needs no dummy array.
    // Arguments are checked before readiness, so a null name is reported as such even before init.
    if (name == nullptr || (uuids == nullptr && uuid_count != 0))
        return android::nullParameter(__func__, __LINE__);
    corvelOsal_status_t status = android::readyLocked(m, __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    Parcel data;
    // The parcel order is address, name, key, count, then the UUIDs. The name is converted to
    // UTF-16 on the way. As soon as one write fails the rest are skipped, and the request is not
    // sent.
    android::status_t written = agent::writeBytes(&data, address.address, sizeof(address.address));
    if (written == android::OK) written = data.writeString16(android::String16(name));
    if (written == android::OK) written = agent::writeBytes(&data, link_key.key, sizeof(link_key.key));
    if (written == android::OK) written = data.writeInt32(uuid_count);
    for (uint8_t i = 0; written == android::OK && i < uuid_count; ++i) {
        // Each UUID travels as two int32 values, high byte first: 0x180F is written as 24 and then
        // 15. A list of three UUIDs therefore adds six integers after the count, which counts
        // UUIDs and not integers.
        written = data.writeInt32(uuids[i] >> 8);
        if (written == android::OK) written = data.writeInt32(uuids[i] & 0xff);
    }
    if (written != android::OK) return android::writeFailed(written, __func__, __LINE__);
    Parcel reply;
    return android::transactLocked(m, android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_SET_LINK_KEY,
                                   data, &reply, __func__, __LINE__);
}

// The state is written only after a complete exchange. On any error the caller's variable is
// untouched and must not be taken for a bond state.
corvelOsal_status_t corvelOsal_btleGetBondState(corvelOsal_btleBda_t address,
                                                uint32_t* state_pointer) {
    BtleModule& m = android::btle();
    std::lock_guard<std::mutex> guard(m.lock);
    if (state_pointer == nullptr) return android::nullParameter(__func__, __LINE__);
    corvelOsal_status_t status = android::readyLocked(m, __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    Parcel reply;
    status = android::addressRequestLocked(
        m, android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_GET_BOND_STATE, address, &reply, __func__,
        __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    return android::readState(reply, state_pointer, __func__, __LINE__);
}

corvelOsal_status_t corvelOsal_btleGetKestoAddress(corvelOsal_btleBda_t* address_out) {
    BtleModule& m = android::btle();
    std::lock_guard<std::mutex> guard(m.lock);
    if (address_out == nullptr) return android::nullParameter(__func__, __LINE__, "out_bda = NULL");
    corvelOsal_status_t status = android::readyLocked(m, __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    Parcel reply;
    status = android::bareRequestLocked(m, android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_GET_KESTO_ADDRESS,
                                        &reply, __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    // The reply is read into a local first, so a truncated one cannot leave the caller with a
    // partly overwritten address.
    corvelOsal_btleBda_t address;
    status = android::replyRead(agent::readBytes(reply, address.address, sizeof(address.address)),
                                __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    const uint8_t* b = address.address;
    CORVEL_OSAL_LOGD("out_bda = %02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    *address_out = address;
    return CORVEL_OSAL_OK;
}

// On success the caller owns the returned array and releases it with corvelOsal_heapFree. No UUIDs
// gives OK with a null list and a count of 0. Both outputs are set together at the very end, so
// after an error neither has changed.
corvelOsal_status_t corvelOsal_btleGetKestoUuids(uint16_t** list_pointer,
                                                 uint8_t* count_pointer) {
    BtleModule& m = android::btle();
    std::lock_guard<std::mutex> guard(m.lock);
    if (list_pointer == nullptr || count_pointer == nullptr)
        return android::nullParameter(__func__, __LINE__);
    corvelOsal_status_t status = android::readyLocked(m, __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    Parcel reply;
    status = android::bareRequestLocked(m, android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_GET_KESTO_UUIDS,
                                        &reply, __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    uint32_t count = 0;
    status = android::replyRead(agent::readLow8(reply, &count), __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    uint16_t* list = nullptr;
    // The allocation is skipped for an empty list because corvelOsal_heapMalloc returns null for
    // size 0, which would be mistaken here for a lack of memory.
    if (count > 0) {
        const size_t size = count * sizeof(uint16_t);
        list = static_cast<uint16_t*>(corvelOsal_heapMalloc(size));
        if (list == nullptr) {
            CORVEL_OSAL_LOGE("failed to alloc memory. uuid_list_size = %u",
                             static_cast<unsigned>(size));
            return CORVEL_OSAL_ERR_NO_MEMORY;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t pair[2];
            status = android::replyRead(agent::readBytes(reply, pair, sizeof(pair)), __func__,
                                        __LINE__);
            if (status != CORVEL_OSAL_OK) {
                // The array has not been handed out yet, so it is freed here when the reply ends
                // before the announced number of pairs; the caller could not release it.
                corvelOsal_heapFree(list);
                return status;
            }
            // The bytes arrive high first: 0x18 and 0x0F give 0x180F.
            list[i] = static_cast<uint16_t>((pair[0] << 8) | pair[1]);
        }
    }
    *list_pointer = list;
    *count_pointer = static_cast<uint8_t>(count);
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_btleGetAdapterState(uint32_t* state_pointer) {
    BtleModule& m = android::btle();
    std::lock_guard<std::mutex> guard(m.lock);
    if (state_pointer == nullptr) return android::nullParameter(__func__, __LINE__);
    // readyLocked is not used because this request treats a missing agent differently: it answers
    // OK with state 0 where the others return -14. Being uninitialised is still an error.
    if (!m.initialized) {
        CORVEL_OSAL_LOGE("osal btle is not initialized");
        return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    }
    // The agent being gone reads as an adapter that is off.
    if (m.agent == nullptr) {
        CORVEL_OSAL_LOGW("btle_agent_binder = NULL ");
        *state_pointer = 0;
        return CORVEL_OSAL_OK;
    }
    Parcel reply;
    corvelOsal_status_t status = android::bareRequestLocked(
        m, android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_GET_ADAPTER_STATE, &reply, __func__,
        __LINE__);
    // An agent that is present but fails to answer is an error and not an "off" adapter, and the
    // caller's state stays as it was.
    if (status != CORVEL_OSAL_OK) return status;
    return android::readState(reply, state_pointer, __func__, __LINE__);
}

// OK says only that the request was delivered. The reply is not read, and bond changes are
// reported separately through bond_state_changed_cb.
corvelOsal_status_t corvelOsal_btleRemoveBond(corvelOsal_btleBda_t address) {
    BtleModule& m = android::btle();
    std::lock_guard<std::mutex> guard(m.lock);
    corvelOsal_status_t status = android::readyLocked(m, __func__, __LINE__);
    if (status != CORVEL_OSAL_OK) return status;
    Parcel reply;
    return android::addressRequestLocked(m, android::ICorvelOsalBtLe::CORVEL_OSAL_BTLE_REMOVE_BOND,
                                         address, &reply, __func__, __LINE__);
}

}  // extern "C"
