// Client manager of the Bluetooth proxy service: BLE scans and GATT client connections.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattDescriptor.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <android/bluetooth/le/ScanFilter.h>
#include <android/bluetooth/le/ScanResult.h>
#include <android/bluetooth/le/ScanSettings.h>
#include <com/talvane/quillet/interfaces/IAndroidBTProxy.h>
#include <com/talvane/quillet/managers/IAndroidBTGattCallback.h>
#include <com/talvane/quillet/managers/ManagerBase.h>
#include <com/talvane/quillet/utils/QuilletDeathRecipient.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

class ResetGate;

// Process-wide singleton. Every operation takes the manager lock, acquires the service when no
// proxy is cached, and holds the lock across the remote call, so calls through it are
// serialised. A failed call drops the cached proxy; the next call acquires afresh. Scan and
// GATT callbacks arrive on binder pool threads without the lock held.
class AndroidBTProxyManager : public ManagerBase {
public:
    static AndroidBTProxyManager& getManager();

    ~AndroidBTProxyManager() override;

    int initialize(int timeoutSeconds) override;

    // One lookup through the catalog accessor; returns the proxy (linked to this manager's death
    // recipient) or null. The result is not cached here.
    android::sp<interfaces::IAndroidBTProxy> getAndroidBTProxyService();
    // Drops the cached proxy; called on the service's death and after failed calls.
    void resetAndroidBTProxyService();
    bool isServicePtrValid(android::sp<interfaces::IAndroidBTProxy> proxy);

    // Null filters send an empty list. Empty callbacks are allowed: those results are dropped.
    bool startBLEScan(
            const std::vector<android::bluetooth::le::ScanFilter>* filters,
            const android::bluetooth::le::ScanSettings& settings,
            std::function<void(const std::vector<android::bluetooth::le::ScanResult>&)>
                    onBatchScanResults,
            std::function<void(int)> onScanFailed,
            std::function<void(int, const android::bluetooth::le::ScanResult&)> onScanResult,
            int scanId);
    bool stopBLEScan(int scanId);
    // connId receives what the service answers (-1: no connection). A null device or callback
    // is refused before the service is contacted, leaving connId untouched.
    bool connectGatt(const std::shared_ptr<android::bluetooth::BluetoothDevice>& device,
                     bool autoConnect, std::shared_ptr<IAndroidBTGattCallback> callback,
                     int transport, int& connId);
    bool discoverServices(int connId);
    // Replaces services with the device's services (at most 20), each carrying the device
    // address and back-references into the returned vector.
    bool getServices(int connId, std::vector<android::bluetooth::BluetoothGattService>& services);
    // The records must be complete: a characteristic needs its service, a descriptor its
    // characteristic (and that one its service), a write its value. Incomplete records are
    // refused with false before the service is contacted.
    bool readCharacteristic(int connId,
                            const android::bluetooth::BluetoothGattCharacteristic& characteristic);
    bool writeCharacteristic(int connId,
                             const android::bluetooth::BluetoothGattCharacteristic& characteristic);
    bool readDescriptor(int connId, const android::bluetooth::BluetoothGattDescriptor& descriptor);
    bool writeDescriptor(int connId, const android::bluetooth::BluetoothGattDescriptor& descriptor);
    bool setCharacteristicNotification(
            int connId, const android::bluetooth::BluetoothGattCharacteristic& characteristic,
            bool enable);
    bool disconnect(int connId);
    bool close(int connId);

    // With no proxy held, register first acquires one; deregister then has nothing to unlink
    // from and returns false.
    bool registerForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);
    bool deregisterForProxyDeath(android::wp<utils::QuilletDeathRecipient> recipient);

private:
    AndroidBTProxyManager();

    // All three require mLock.
    void ensureServiceLocked();
    void resetLocked();
    // The frame of every operation: lock, acquire when needed, call, and drop the proxy when
    // the call fails. call(proxy, &result) makes the remote call and fills the result.
    template <typename Call>
    bool callService(const char* operation, Call&& call);

    android::sp<interfaces::IAndroidBTProxy> mAndroidBTProxy;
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
