// The test side of a simulated accessory service running in another process: reads its journal,
// scripts it, and injects callbacks that it then sends to its registered clients.
#pragma once

#include <kiro_sim/SimAccessoryService.h>

#include <talvane/talvanekiro/IAccessoryDiscoveryCallback.h>
#include <talvane/talvanekiro/IKiroBulkDataClientCallback.h>
#include <talvane/talvanekiro/IKiroBulkDataServerCallback.h>
#include <talvane/talvanekiro/IKiroCallback.h>
#include <talvane/talvanekiro/IKiroDfuCallback.h>

#include <binder/IBinder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kiro {
namespace sim {

class SimAccessoryControl {
public:
    // The control of the simulated service in this sandbox, waiting up to the service manager's
    // limit for it to appear; null when it never does.
    static std::unique_ptr<SimAccessoryControl> connect();

    explicit SimAccessoryControl(android::sp<android::IBinder> control);

    std::vector<std::string> journal();
    void clearJournal();
    void failCall(uint32_t code, int32_t exceptionCode, const std::string& message);
    void clearFailures();
    void returnNullRecord(uint32_t code);
    void setNextClientId(int32_t id);
    // Waits until the service has sent every callback queued so far.
    void waitIdle();

    // Proxies whose calls travel to the service, which sends them one-way to the matching
    // callback object of each registered client. Their status is that of the relay.
    android::sp<talvane::talvanekiro::IKiroCallback> clientCallbacks();
    android::sp<talvane::talvanekiro::IAccessoryDiscoveryCallback> discoveryCallbacks();
    android::sp<talvane::talvanekiro::IKiroDfuCallback> dfuCallbacks();
    android::sp<talvane::talvanekiro::IKiroBulkDataClientCallback> bulkDataClientCallbacks();
    android::sp<talvane::talvanekiro::IKiroBulkDataServerCallback> bulkDataServerCallbacks();

    enum Code : uint32_t {
        JOURNAL = 1,
        CLEAR_JOURNAL,
        FAIL_CALL,
        CLEAR_FAILURES,
        RETURN_NULL_RECORD,
        SET_NEXT_CLIENT_ID,
        INJECT,
        WAIT_IDLE,
        // Answers at once with an empty reply: a plain round trip to the service's process, the
        // yardstick for what a manager call costs on top.
        ECHO,
    };

    android::sp<android::IBinder> binder() const { return mControl; }

private:
    android::sp<android::IBinder> relay(CallbackInterface iface);

    android::sp<android::IBinder> mControl;
};

}  // namespace sim
}  // namespace kiro
