// Vexo topics and the Keel token, both served by the Corvel agent.
//
// Locking: the Vexo mutex guards the module state below. Subscribing holds it across the
// subscribe transaction and re-subscribing across all of them, so that a topic is never lost
// while the agent comes and goes; it is never held while a subscriber's callback runs.
// Initialisation and the reconnect hold it only to read and publish state, never across the
// agent lookup or the registration: the lookup may wait for seconds, during which subscriptions
// must be refused at once, and the agent may call back within the registration.

#include <string.h>

#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <utils/String16.h>
#include <utils/String8.h>

#include "agent_service.h"
#include "android/BpCorvelOsalVEXO.h"
#include "android/CorvelOSALVEXOCallback.h"
#include "android/CorvelOSALVEXODeathRecipient.h"
#include "android/CorvelOSALVEXOSubscription.h"
#include "android/ICorvelOsalVEXO.h"
#include "osal_log.h"

namespace android {

IMPLEMENT_META_INTERFACE(CorvelOsalVEXO, "com.talvane.android.service.corvelservice.ICorvelOsalVEXO")

namespace {

struct VexoModule
    : corvelagent::AgentLink<CorvelOSALVEXOCallback, CorvelOSALVEXODeathRecipient> {
    std::unordered_map<std::string, CorvelOSALVEXOSubscription> subscriptions;
};

VexoModule& vexo() { return corvelagent::leakedModule<VexoModule>(); }

struct KeelModule {
    std::mutex lock;
    sp<IBinder> agent;  // the one found by the latest request
};

KeelModule& keel() {
    static KeelModule* module = new KeelModule;
    return *module;
}

// The header that turns the token into an HTTP request line, with its separating space.
constexpr char kKeelHeader[] = "x-tlw-access-token: ";
constexpr size_t kKeelHeaderLength = sizeof(kKeelHeader) - 1;

// Sends every subscribed topic again, one per transaction: the agent forgets them when it
// restarts or loses its own connection.
void resubscribeLocked(VexoModule& m) {
    if (m.agent == nullptr) {
        CORVEL_OSAL_LOGW("binder is not ready. try again later");
        return;
    }
    for (const auto& entry : m.subscriptions) {
        Parcel data;
        Parcel reply;
        const String16 topic(entry.first.c_str());
        status_t status = data.writeString16(topic);
        if (status == OK) {
            status = m.agent->transact(ICorvelOsalVEXO::CORVEL_OSAL_VEXO_SUBSCRIBE, data, &reply,
                                       0);
        }
        if (status == OK) {
            CORVEL_OSAL_LOGI("re-subscribed topic = %s", entry.first.c_str());
        } else {
            CORVEL_OSAL_LOGE("transact failed. err = %d, topic = %s", status, entry.first.c_str());
        }
    }
}

void resubscribe() {
    VexoModule& m = vexo();
    std::lock_guard<std::mutex> guard(m.lock);
    resubscribeLocked(m);
}

// Code 1. Answers 0 once a subscriber took the message, -11 when nobody wants it or it cannot
// be read.
int32_t corvelOsal_vexoReceivedCallback(const Parcel& data) {
    String16 topic16;
    status_t status = data.readString16(&topic16);
    uint32_t size = 0;
    if (status == OK) status = corvelagent::readLow8(data, &size);
    if (status != OK) {
        CORVEL_OSAL_LOGE("read parcel failed. err = %d", status);
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    const String8 topic(topic16);
    uint8_t* buffer = nullptr;
    if (size > 0) {
        buffer = static_cast<uint8_t*>(corvelOsal_heapMalloc(size));
        if (buffer == nullptr) {
            CORVEL_OSAL_LOGE("alloc memory for message failed. size = %u", size);
            return CORVEL_OSAL_ERR_NO_MEMORY;
        }
        status = corvelagent::readBytes(data, buffer, size);
        if (status != OK) {
            CORVEL_OSAL_LOGE("read parcel failed. err = %d", status);
            corvelOsal_heapFree(buffer);
            return CORVEL_OSAL_ERR_INVALID_PARAM;
        }
    }
    CORVEL_OSAL_LOGI("topic = %s, data_size = %u", topic.string(), size);

    VexoModule& m = vexo();
    std::unique_lock<std::mutex> guard(m.lock);
    const auto found = m.subscriptions.find(std::string(topic.string(), topic.size()));
    if (found == m.subscriptions.end()) {
        CORVEL_OSAL_LOGE("find subscription failed. topic = %s", topic.string());
        guard.unlock();
        corvelOsal_heapFree(buffer);
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    const CorvelOSALVEXOSubscription subscription = found->second;
    guard.unlock();
    subscription.callback(topic.string(), buffer, size, subscription.user_data);
    return CORVEL_OSAL_OK;
}

// Code 2: the agent's own connection came up (1) or went down (anything else).
void corvelOsal_vexoBinderStateChangedCallback(const Parcel& data) {
    int32_t state = 0;
    const status_t status = data.readInt32(&state);
    if (status != OK) {
        CORVEL_OSAL_LOGE("read parcel failed. err = %d", status);
        return;
    }
    CORVEL_OSAL_LOGI("vexo connection is %s", state != 0 ? "ON" : "OFF");
    if (state == 1) resubscribe();
}

void corvelOsal_vexoTimerCallback(void* /*user_data*/) {
    VexoModule& m = vexo();
    corvelagent::reconnectOnce(
        m, ICorvelOsalVEXO::CORVEL_OSAL_VEXO_REGISTER_CALLBACK,
        [](const sp<IBinder>&, const sp<IBinder::DeathRecipient>&) { return true; },
        // Published and re-subscribed in one hold of the lock: a subscription is either refused
        // before it or sent once after it, and none made before the death is lost.
        [&m](std::unique_lock<std::mutex>&) { resubscribeLocked(m); }, __func__, __LINE__);
}

}  // namespace

status_t CorvelOSALVEXOCallback::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                            uint32_t flags) {
    switch (code) {
        case CORVEL_OSAL_VEXO_RECEIVED: {
            const int32_t result = corvelOsal_vexoReceivedCallback(data);
            if (reply != nullptr) reply->writeInt32(result);
            // The agent reads the result, so the call itself succeeded.
            return OK;
        }
        case CORVEL_OSAL_VEXO_BINDER_STATE_CHANGED:
            corvelOsal_vexoBinderStateChangedCallback(data);
            return OK;
        default:
            CORVEL_OSAL_LOGW("opcode is not handled. code = %u", code);
            return BnCorvelOsalVEXO::onTransact(code, data, reply, flags);
    }
}

void CorvelOSALVEXODeathRecipient::binderDied(const wp<IBinder>& who) {
    VexoModule& m = vexo();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!corvelagent::forgetDeadAgentLocked(m, who, __func__, __LINE__)) return;
    const uint32_t period = corvelagent::retryPeriodMs();
    CORVEL_OSAL_LOGI("binder died. try to reconnect in %u s", period / 1000);
    corvelagent::startReconnectTimer(&m.timer, period, __func__, __LINE__);
}

}  // namespace android

using android::Parcel;
using android::sp;
using android::IBinder;
using android::VexoModule;

extern "C" {

corvelOsal_status_t corvelOsal_vexoInit(void) {
    VexoModule& m = android::vexo();
    {
        std::lock_guard<std::mutex> guard(m.lock);
        if (m.initialized) {
            CORVEL_OSAL_LOGE("vexo is already initialized");
            return CORVEL_OSAL_ERR_ALREADY_INITIALIZED;
        }
        if (m.agent != nullptr) {
            CORVEL_OSAL_LOGE("binder is not ready. try again later");
            return CORVEL_OSAL_ERR_TRY_AGAIN;
        }
    }

    const sp<IBinder> agent = android::corvelagent::waitFor(__func__, __LINE__);
    {
        std::lock_guard<std::mutex> guard(m.lock);
        // Another initialisation may have found the agent while this one waited. Holding the
        // agent marks this one as in progress.
        if (m.initialized || m.agent != nullptr) {
            CORVEL_OSAL_LOGE("binder is not ready. try again later");
            return CORVEL_OSAL_ERR_TRY_AGAIN;
        }
        m.agent = agent;
    }

    const corvelOsal_status_t status =
        android::corvelagent::linkToAgent<android::CorvelOSALVEXOCallback,
                                          android::CorvelOSALVEXODeathRecipient>(
            m, agent, android::corvelOsal_vexoTimerCallback,
            android::ICorvelOsalVEXO::CORVEL_OSAL_VEXO_REGISTER_CALLBACK,
            {"allocate callback failed", "allocate callback failed"}, [] {}, __func__, __LINE__);

    return android::corvelagent::finishInit(m, status, [](bool) {}, "osal VEXO is initialized",
                                            __func__, __LINE__);
}

corvelOsal_status_t corvelOsal_vexoDeinit(void) { return CORVEL_OSAL_OK; }

corvelOsal_status_t corvelOsal_vexoSubscribeToTopic(const char* topic, void* user_data,
                                                    corvelOsal_vexoCallback_t callback) {
    if (topic == nullptr || callback == nullptr) {
        CORVEL_OSAL_LOGE("invalid parameter(s)");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    VexoModule& m = android::vexo();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!m.initialized) {
        CORVEL_OSAL_LOGE("vexo is not initialized");
        return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    }
    if (m.agent == nullptr) {
        CORVEL_OSAL_LOGE("binder is not ready. try again later");
        return CORVEL_OSAL_ERR_TRY_AGAIN;
    }
    const std::string key(topic);
    if (m.subscriptions.count(key) != 0) {
        CORVEL_OSAL_LOGE("topic = %s is already subscribed", topic);
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    Parcel data;
    Parcel reply;
    android::status_t status = data.writeString16(android::String16(topic));
    if (status == android::OK) {
        status = m.agent->transact(android::ICorvelOsalVEXO::CORVEL_OSAL_VEXO_SUBSCRIBE, data,
                                   &reply, 0);
    }
    if (status != android::OK) {
        CORVEL_OSAL_LOGE("transact failed. err = %d", status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    m.subscriptions.emplace(key, android::CorvelOSALVEXOSubscription{callback, user_data});
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_keelTokenInit(void) { return CORVEL_OSAL_OK; }

corvelOsal_status_t corvelOsal_keelTokenDeinit(void) { return CORVEL_OSAL_OK; }

corvelOsal_status_t corvelOsal_keelTokenGet(char** token_pointer, uint8_t with_header) {
    if (token_pointer == nullptr) {
        CORVEL_OSAL_LOGE("invalid parameter(s)");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    android::KeelModule& k = android::keel();
    std::lock_guard<std::mutex> guard(k.lock);
    k.agent = android::corvelagent::waitFor(__func__, __LINE__);

    Parcel data;
    Parcel reply;
    android::status_t status =
        k.agent->transact(android::ICorvelOsalVEXO::CORVEL_OSAL_KEEL_GET_TOKEN, data, &reply, 0);
    if (status != android::OK) {
        CORVEL_OSAL_LOGE("CORVEL_OSAL_KEEL_GET_TOKEN transact failed. err = %d", status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    int32_t length = 0;
    status = reply.readInt32(&length);
    if (status != android::OK) {
        CORVEL_OSAL_LOGE("read reply parcel failed. err = %d", status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    CORVEL_OSAL_LOGD("parcel_token_len = %i", length);
    if (length <= 0) {
        CORVEL_OSAL_LOGD("parcel_token_len = %i is less than or equal to zero", length);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // Each character takes four bytes of the reply: a longer count cannot be genuine, and
    // trusting it would size the allocations below from the wire alone.
    if (static_cast<size_t>(length) > reply.dataAvail() / sizeof(int32_t)) {
        CORVEL_OSAL_LOGE("parcel_token_len = %i is more than the reply holds", length);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    const size_t count = static_cast<size_t>(length);
    char* text = static_cast<char*>(corvelOsal_heapCalloc(count + 1, 1));
    if (text == nullptr) {
        *token_pointer = nullptr;
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    status = android::corvelagent::readBytes(reply, reinterpret_cast<uint8_t*>(text), count);
    if (status != android::OK) {
        CORVEL_OSAL_LOGE("read reply parcel failed. err = %d", status);
        corvelOsal_heapFree(text);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    const size_t textLength = strlen(text);
    CORVEL_OSAL_LOGI("tmp_token_len = %i", static_cast<int>(textLength));

    const size_t size = count + 1 + (with_header != 0 ? android::kKeelHeaderLength : 0);
    char* result = static_cast<char*>(corvelOsal_heapCalloc(size, 1));
    if (result == nullptr) {
        CORVEL_OSAL_LOGE("allocate memory for token failed. token_size = %u",
                         static_cast<unsigned>(size));
        corvelOsal_heapFree(text);
        *token_pointer = nullptr;
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    size_t at = 0;
    if (with_header != 0) {
        memcpy(result, android::kKeelHeader, android::kKeelHeaderLength);
        at = android::kKeelHeaderLength;
    }
    memcpy(result + at, text, textLength);
    corvelOsal_heapFree(text);
    *token_pointer = result;
    return CORVEL_OSAL_OK;
}

}  // extern "C"
