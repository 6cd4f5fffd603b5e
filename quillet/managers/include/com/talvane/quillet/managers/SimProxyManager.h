// Client manager of the directive and event proxy service.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <com/talvane/quillet/interfaces/ISimProxy.h>
#include <com/talvane/quillet/interfaces/SimProxyDirective.h>
#include <com/talvane/quillet/interfaces/SimProxyEvent.h>
#include <com/talvane/quillet/interfaces/SimProxyEventResult.h>
#include <com/talvane/quillet/interfaces/SimProxyPublishResult.h>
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
// and hold the lock across the remote call; a failed call drops the cached proxy. Results and
// directives arrive on binder pool threads without the lock held.
class SimProxyManager : public ManagerBase {
public:
    static SimProxyManager& getManager();

    ~SimProxyManager() override;

    int initialize(int timeoutSeconds) override;

    android::sp<interfaces::ISimProxy> getSimProxyService();
    void resetSimProxyService();
    bool isServicePtrValid(android::sp<interfaces::ISimProxy> proxy);

    // Returns the service's ok flag. An empty onResult sends no callback, so no result is
    // reported.
    bool sendEvent(const interfaces::SimProxyEvent& event,
                   std::function<void(const interfaces::SimProxyEventResult&)> onResult);
    bool publishDeviceCapabilities(
            const interfaces::SimProxyEvent& event,
            std::function<void(const interfaces::SimProxyPublishResult&)> onResult);
    // An empty onDirective is refused before the service is contacted.
    bool registerForDirectives(
            const std::string& directiveNamespace, const std::string& directiveName,
            std::function<void(const interfaces::SimProxyDirective&)> onDirective);

    // With no proxy held, register first acquires one; deregister then has nothing to unlink
    // from and returns false.
    bool registerForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);
    bool deregisterForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);

private:
    SimProxyManager();

    // All three require mLock.
    void ensureServiceLocked();
    void resetLocked();
    // Frame of every operation: false when no proxy can be had; a failed status is logged
    // with failureFormat and drops the proxy; otherwise the service's ok flag.
    template <typename Call>
    bool callService(const char* failureFormat, Call&& call);

    android::sp<interfaces::ISimProxy> mSimProxy;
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
