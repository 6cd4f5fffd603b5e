/*
 * Holds what managers share: a wait for the service to become ready, and the linking of client
 * death recipients to a proxy's binder. The wait alternates a readiness probe with fixed sleeps,
 * which a test build can replace. Linked recipients are kept in mClientRecipients until they are
 * unlinked. The helpers take no lock on that list; the generated manager methods call them with
 * the manager lock held.
 */
#include <com/talvane/quillet/managers/ManagerBase.h>

#include <algorithm>
#include <mutex>
#include <unistd.h>

#include <android/log.h>
#include <utils/Errors.h>

#include "WaitStep.h"

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

namespace {

// initializeHelper divides by a literal 5 to count its steps, so the two numbers must change
// together.
constexpr unsigned kWaitStepSeconds = 5;

std::mutex gSleepLock;
std::function<void(unsigned)> gSleepOverride;

void sleepOneStep() {
    // Copied under the lock but called outside it, so a sleeper may itself call the setter without
    // deadlock.
    std::function<void(unsigned)> sleeper;
    {
        std::lock_guard<std::mutex> lock(gSleepLock);
        sleeper = gSleepOverride;
    }
    if (sleeper) {
        sleeper(kWaitStepSeconds);
        return;
    }
    // sleep() returns early on a signal; keep the step its full length.
    unsigned left = kWaitStepSeconds;
    while (left > 0) {
        // If a signal ends the sleep after 2 seconds, sleep() returns 3 and the loop sleeps those
        // 3.
        left = ::sleep(left);
    }
}

} // namespace

#ifdef KIRO_TESTING
// Passing an empty function brings back the real sleep.
void setWaitStepSleepForTesting(std::function<void(unsigned seconds)> sleeper) {
    std::lock_guard<std::mutex> lock(gSleepLock);
    gSleepOverride = std::move(sleeper);
}
#endif

ManagerBase::~ManagerBase() = default;

int ManagerBase::initializeHelper(const char* tag, int timeoutSeconds,
                                  std::function<bool()> isReady) {
    // An empty probe counts as not ready. Probing before any sleep lets a ready service return at
    // once.
    bool ready = isReady ? isReady() : false;
    if (timeoutSeconds < -4) {
        return ready ? 0 : 1;
    }
    // Integer division plus one: 12 gives 3 steps, so up to 15 seconds of sleep, and 0 still gives
    // one step of 5.
    const long long steps = timeoutSeconds / 5 + 1;
    long long waited = 0;
    for (long long step = 0; step < steps; ++step) {
        if (ready) {
            return 0;
        }
        sleepOneStep();
        waited += kWaitStepSeconds;
        __android_log_print(ANDROID_LOG_DEBUG, tag, "waitingForSvcReady,totalWaitTime=%llds",
                            waited);
        // After the last step only the final return looks at this result.
        ready = isReady ? isReady() : false;
    }
    return ready ? 0 : 1;
}

bool ManagerBase::registerForProxyDeathHelper(
        const char* tag, android::sp<android::IBinder>& binder,
        android::wp<utils::QuilletDeathRecipient>& recipient) {
    android::sp<utils::QuilletDeathRecipient> strong = recipient.promote();
    if (strong == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "registerForProxyDeathNullCallback");
        return false;
    }
    if (binder == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "registerForProxyDeathNoProxy");
        return false;
    }
    android::status_t result = binder->linkToDeath(strong, nullptr, 0);
    if (result != android::OK) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "registerForProxyDeathFailure=%d", result);
        return false;
    }
    // Binder keeps just a weak reference to a linked recipient, so this strong one keeps it alive.
    // It is added only once the link has succeeded.
    mClientRecipients.push_back(strong);
    return true;
}

bool ManagerBase::deregisterForProxyDeathHelper(
        const char* tag, android::sp<android::IBinder>& binder,
        android::wp<utils::QuilletDeathRecipient>& recipient) {
    // The raw pointer serves only as an identity to compare and is never dereferenced, so no
    // promotion is needed.
    utils::QuilletDeathRecipient* target = recipient.unsafe_get();
    if (target == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "deregisterForProxyDeathNullCallback");
        return false;
    }
    if (binder == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "deregisterForProxyDeathNoProxy");
        return false;
    }
    android::wp<android::IBinder::DeathRecipient> linked(recipient);
    android::status_t result = binder->unlinkToDeath(linked, nullptr, 0, nullptr);
    if (result != android::OK) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "deregisterForProxyDeathFailure=%d", result);
        return false;
    }
    // Released only after a successful unlink; on failure the recipient stays held.
    mClientRecipients.erase(
            std::remove_if(mClientRecipients.begin(), mClientRecipients.end(),
                           [target](const android::sp<utils::QuilletDeathRecipient>& held) {
                               return held.get() == target;
                           }),
            mClientRecipients.end());
    return true;
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
