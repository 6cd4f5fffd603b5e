// The steps every manager takes around its one cached proxy, written once: the reset gate of the
// constructor, the teardown, the ready probe of initialize, the replace-when-unusable rule, the
// reset on a death notice or a failed call, and the frame of a remote call. Each manager states
// its service in a ServiceProfile and lets QUILLET_MANAGER_CORE (at the end) define its members
// around the proxy; what differs between managers is data, not code.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <android/log.h>
#include <binder/Status.h>
#include <utils/RefBase.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>
#include <com/talvane/quillet/utils/QuilletDeathRecipient.h>

#include "Acquisition.h"
#include "ResetGate.h"

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

// The constructor's half: the gate runs reset until the destructor closes it, and the recipient
// the manager links to every proxy it acquires runs the gate (never the manager directly).
inline std::shared_ptr<ResetGate> openResetGate(
        std::function<void()> reset, android::sp<utils::QuilletDeathRecipient>* recipient) {
    std::shared_ptr<ResetGate> gate = std::make_shared<ResetGate>(std::move(reset));
    *recipient = new utils::QuilletDeathRecipient([gate] { gate->run(); });
    return gate;
}

// The destructor's half: the gate first (it waits for a reset in progress), then the proxy under
// the manager lock.
template <typename Proxy>
void closeManager(ResetGate& gate, std::mutex& lock, android::sp<Proxy>* proxy) {
    gate.close();
    std::lock_guard<std::mutex> hold(lock);
    *proxy = nullptr;
}

// Drops the proxy after a failed call or a death notice. Requires the manager lock.
template <typename Proxy>
void dropLocked(const char* tag, const char* text, android::sp<Proxy>* proxy) {
    __android_log_print(ANDROID_LOG_WARN, tag, "%s", text);
    *proxy = nullptr;
}

// A death notice. Logged before the lock: a running call may hold it for long, and the death
// notice must not wait behind it to be seen.
template <typename Proxy>
void resetAfterDeath(const char* tag, const char* text, std::mutex& lock,
                     android::sp<Proxy>* proxy) {
    __android_log_print(ANDROID_LOG_WARN, tag, "%s", text);
    std::lock_guard<std::mutex> hold(lock);
    *proxy = nullptr;
}

// The probe initialize waits on: under the lock, acquire when needed, then "a proxy is held".
template <typename Proxy, typename Ensure>
std::function<bool()> holdsProxy(std::mutex& lock, const android::sp<Proxy>& proxy,
                                 Ensure ensure) {
    return [&lock, &proxy, ensure] {
        std::lock_guard<std::mutex> hold(lock);
        ensure();
        return proxy != nullptr;
    };
}

// Replaces the proxy with a newly acquired one unless it is still usable. Requires the lock.
template <typename Proxy, typename Usable, typename Acquire>
void replaceUnusable(android::sp<Proxy>* proxy, Usable&& usable, Acquire&& acquire) {
    if (!usable(*proxy)) {
        *proxy = acquire();
    }
}

// The frame of a remote call: takes the lock, acquires when needed and runs call(proxy) with the
// lock held. Without a usable proxy, missing() runs instead and gives the result.
template <typename Proxy, typename Ensure, typename Usable, typename Missing, typename Call>
auto withProxy(std::mutex& lock, android::sp<Proxy>& proxy, Ensure&& ensure, Usable&& usable,
               Missing&& missing, Call&& call) -> decltype(call(proxy)) {
    std::lock_guard<std::mutex> hold(lock);
    ensure();
    if (!usable(proxy)) {
        return missing();
    }
    return call(proxy);
}

// True, after logging the status with format, when the call did not succeed. The format takes
// the leading arguments, then the exception code and the message.
template <typename... Leading>
bool callFailed(const android::binder::Status& status, const char* tag, const char* format,
                Leading... leading) {
    if (status.exceptionCode() == 0) {
        return false;
    }
    __android_log_print(ANDROID_LOG_ERROR, tag, format, leading..., status.exceptionCode(),
                        status.exceptionMessage().string());
    return true;
}

// When a cached proxy still serves. Most managers replace one whose binder has died; the
// Bluetooth manager keeps it until a failing call or the death notice drops it.
enum class Keep { WhileAlive, WhileHeld };

// What one manager says about its service; everything else about the cached proxy is common.
template <typename Proxy, typename Accessor>
struct ServiceProfile {
    AcquisitionTexts texts;
    const char* serviceName;
    Lookup lookup;
    // The catalog accessor's one method.
    android::binder::Status (Accessor::*fetch)(android::sp<Proxy>*);
    // Logged by the validity test for a proxy without a binder.
    const char* noBinder;
    // Logged when a death notice (or, where the manager does so, a failed call) drops the proxy.
    const char* reset;
    Keep keep;
};

template <typename Proxy, typename Accessor>
bool isServiceValid(const ServiceProfile<Proxy, Accessor>& profile,
                    const android::sp<Proxy>& proxy) {
    return proxyIsValid(profile.texts.tag, profile.noBinder, proxy);
}

template <typename Proxy, typename Accessor>
bool isUsable(const ServiceProfile<Proxy, Accessor>& profile, const android::sp<Proxy>& proxy) {
    return profile.keep == Keep::WhileHeld ? proxy != nullptr : isServiceValid(profile, proxy);
}

// The call frame above with the manager's own usability rule.
template <typename Proxy, typename Accessor, typename Ensure, typename Missing, typename Call>
auto withProxy(const ServiceProfile<Proxy, Accessor>& profile, std::mutex& lock,
               android::sp<Proxy>& proxy, Ensure&& ensure, Missing&& missing, Call&& call)
        -> decltype(call(proxy)) {
    return withProxy(
            lock, proxy, ensure,
            [&profile](const android::sp<Proxy>& held) { return isUsable(profile, held); },
            missing, call);
}

template <typename Proxy, typename Accessor>
android::sp<Proxy> acquireFor(const ServiceProfile<Proxy, Accessor>& profile,
                              const android::sp<android::IBinder::DeathRecipient>& recipient) {
    return acquireService<Proxy, Accessor>(
            profile.texts, android::String16(profile.serviceName), profile.lookup,
            [&profile](const android::sp<Accessor>& accessor, android::sp<Proxy>* proxy) {
                return (accessor.get()->*profile.fetch)(proxy);
            },
            [&profile](const android::sp<Proxy>& proxy) { return isServiceValid(profile, proxy); },
            recipient);
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com

// The members every manager has around its one cached proxy, from its profile: the singleton, the
// reset gate of the constructor, the teardown, initialize, acquisition, the validity test, the
// death reset, the replace-when-unusable rule and the client death registration. The public
// headers fix each manager's member names, hence a macro: it only names them, and each body is
// one of the templates above. Used inside namespace com::talvane::quillet::managers.
#define QUILLET_MANAGER_CORE(Manager, Proxy, proxyMember, getService, resetService, profile)       \
    Manager& Manager::getManager() {                                                               \
        static Manager instance;                                                                   \
        return instance;                                                                           \
    }                                                                                              \
    Manager::Manager()                                                                             \
        : mResetGate(openResetGate([this] { resetService(); }, &mDeathRecipient)) {}               \
    Manager::~Manager() { closeManager(*mResetGate, mLock, &proxyMember); }                        \
    int Manager::initialize(int timeoutSeconds) {                                                  \
        return initializeHelper((profile).texts.tag, timeoutSeconds,                               \
                                holdsProxy(mLock, proxyMember,                                     \
                                           [this] { ensureServiceLocked(); }));                    \
    }                                                                                              \
    android::sp<Proxy> Manager::getService() { return acquireFor(profile, mDeathRecipient); }      \
    bool Manager::isServicePtrValid(android::sp<Proxy> proxy) {                                    \
        return isServiceValid(profile, proxy);                                                     \
    }                                                                                              \
    void Manager::resetService() {                                                                 \
        resetAfterDeath((profile).texts.tag, (profile).reset, mLock, &proxyMember);                \
    }                                                                                              \
    void Manager::ensureServiceLocked() {                                                          \
        replaceUnusable(                                                                           \
                &proxyMember,                                                                      \
                [](const android::sp<Proxy>& held) { return isUsable(profile, held); },            \
                [this] { return getService(); });                                                  \
    }                                                                                              \
    bool Manager::registerForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient) {     \
        std::lock_guard<std::mutex> hold(mLock);                                                   \
        ensureServiceLocked();                                                                     \
        android::sp<android::IBinder> binder = interfaces::internal::binderOf(proxyMember);        \
        return registerForProxyDeathHelper((profile).texts.tag, binder, recipient);                \
    }                                                                                              \
    bool Manager::deregisterForProxyDeath(                                                         \
            android::wp<utils::QuilletDeathRecipient> recipient) {                                 \
        std::lock_guard<std::mutex> hold(mLock);                                                   \
        android::sp<android::IBinder> binder = interfaces::internal::binderOf(proxyMember);        \
        return deregisterForProxyDeathHelper((profile).texts.tag, binder, recipient);              \
    }
