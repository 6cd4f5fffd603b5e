// Client manager of the network proxy service: the device's IP address and network state.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <com/talvane/quillet/interfaces/IAndroidNetProxy.h>
#include <com/talvane/quillet/managers/ManagerBase.h>
#include <com/talvane/quillet/utils/QuilletDeathRecipient.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

class ResetGate;

// Process-wide singleton. Operations take the manager lock, replace a missing or dead proxy,
// and hold the lock across the remote call. The lookup waits for the service as the service
// manager's waiting lookup does.
class AndroidNetProxyManager : public ManagerBase {
public:
    // Results of getNetworkState.
    enum NetworkState {
        CONNECTING = 0,
        CONNECTED = 1,
        DISCONNECTING = 2,
        DISCONNECTED = 3,
        UNKNOWN = 4,
    };

    static AndroidNetProxyManager& getManager();

    ~AndroidNetProxyManager() override;

    int initialize(int timeoutSeconds) override;

    android::sp<interfaces::IAndroidNetProxy> getAndroidNetProxyService();
    void resetAndroidNetProxyService();
    bool isServicePtrValid(android::sp<interfaces::IAndroidNetProxy> proxy);

    // Registers for IP changes: callback(value, ipAddress, netState) runs on a binder pool
    // thread. 0 on success, -1 on failure (a failed call also drops the cached proxy). name is
    // not used. An empty function registers an adapter that drops the events.
    int registerCallback(std::string name,
                         std::function<void(int, std::string, std::string)> callback);
    // "" when the service cannot be reached or the call fails.
    std::string getIPAddress();
    // One of NetworkState; UNKNOWN for any text the service reports other than the four known
    // states (compared exactly) and when the service cannot be reached.
    int getNetworkState();

    // With no proxy held, register first acquires one; deregister then has nothing to unlink
    // from and returns false.
    bool registerForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);
    bool deregisterForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);

private:
    AndroidNetProxyManager();

    // Both require mLock.
    void ensureServiceLocked();
    void resetLocked();

    android::sp<interfaces::IAndroidNetProxy> mAndroidNetProxy;
    std::mutex mLock;
    android::sp<utils::QuilletDeathRecipient> mDeathRecipient;
    // Closed first by the destructor, so a late death notice never reaches a dead manager.
    std::shared_ptr<ResetGate> mResetGate;
};

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
