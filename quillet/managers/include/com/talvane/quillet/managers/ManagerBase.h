// What the four service managers share: the wait-for-service loop and the bookkeeping of client
// death recipients.
#pragma once

#include <functional>
#include <vector>

#include <binder/IBinder.h>
#include <utils/RefBase.h>

#include <com/talvane/quillet/utils/QuilletDeathRecipient.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

class ManagerBase {
public:
    virtual ~ManagerBase();

    // Makes sure the manager holds a service proxy, waiting for the service in 5-second steps
    // for up to about timeoutSeconds (see initializeHelper). Returns 0 when a proxy is held and
    // 1 when none could be obtained; the manager stays usable either way.
    virtual int initialize(int timeoutSeconds) = 0;

protected:
    ManagerBase() = default;
    ManagerBase(const ManagerBase&) = delete;
    ManagerBase& operator=(const ManagerBase&) = delete;

    // Calls isReady() once, then, unless timeoutSeconds < -4, up to timeoutSeconds / 5 + 1 times
    // sleeps 5 s and asks again. Returns 0 when the last answer was ready, 1 otherwise. Never
    // holds a lock while sleeping; isReady takes whatever lock it needs.
    int initializeHelper(const char* tag, int timeoutSeconds, std::function<bool()> isReady);

    // Links the recipient to binder and keeps a strong reference to it, because the platform
    // only keeps a weak one. The caller holds its manager lock, which also guards the vector.
    // False (with an error log) when the recipient is gone, the binder is null or the link fails.
    bool registerForProxyDeathHelper(const char* tag, android::sp<android::IBinder>& binder,
                                     android::wp<utils::QuilletDeathRecipient>& recipient);

    // Unlinks the recipient and drops every reference the vector holds to it. When the unlink
    // fails (for example the recipient was linked to an earlier binder of the service) the
    // result is false and the vector is left as it was. Same locking rule as above.
    bool deregisterForProxyDeathHelper(const char* tag, android::sp<android::IBinder>& binder,
                                       android::wp<utils::QuilletDeathRecipient>& recipient);

private:
    std::vector<android::sp<utils::QuilletDeathRecipient>> mClientRecipients;
};

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
