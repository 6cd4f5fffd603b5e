/*
 * Runs BLE scan and GATT operations on a remote Bluetooth proxy service. An operation first tests
 * the pointers it will dereference, then gives callService a lambda holding its one remote call;
 * callService supplies the proxy and a result flag, and turns a failed status into false. Events
 * come back through the adapter objects that startBLEScan and connectGatt create. The read, write
 * and notification calls follow the back-references of the records they are given, which
 * getServices sets, so a client must keep that list alive and in place while it uses records from
 * it.
 */
#include <com/talvane/quillet/managers/AndroidBTProxyManager.h>

#include <algorithm>

#include <android/log.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <com/talvane/quillet/catalog/IAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/interfaces/internal/AndroidBTProxyGetServicesMetadata.h>
#include <com/talvane/quillet/internal/AndroidBLEScanCallbackImpl.h>
#include <com/talvane/quillet/internal/AndroidBTGattCallbackImpl.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "Acquisition.h"
#include "ManagerFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

using android::sp;
using android::binder::Status;
using android::bluetooth::BluetoothDevice;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattService;
using android::bluetooth::le::ScanFilter;
using android::bluetooth::le::ScanResult;
using android::bluetooth::le::ScanSettings;
using catalog::IAndroidBTProxyAccessor;
using interfaces::IAndroidBTProxy;

namespace {

constexpr const char* kTag = "AndroidBTProxyManager";
// The service fills at most this many entries of the list it is sent.
constexpr size_t kServiceSlots = 20;

// The initializer is positional. The inner braces follow the field order of AcquisitionTexts, so
// the text with %d and %s must stay in the accessorFailed slot and the one with a single %d in
// linkFailed. Lookup::Check selects checkService in acquireService, which does not wait for a
// service that is not yet registered.
const ServiceProfile<IAndroidBTProxy, IAndroidBTProxyAccessor> kProfile = {
        {
                kTag,
                ANDROID_LOG_WARN,
                "getAndroidBTProxyService:failedToObtainBinderForAccessorSystemService",
                "getAndroidBTProxyService:getIBinderFailureCode=%d,message=%s",
                "getAndroidBTProxyService:receivedBadBinder",
                "getAndroidBTProxyService:failedToLinkToDeathError=%d",
        },
        "QuilletAndroidBTProxyService",
        Lookup::Check,
        &IAndroidBTProxyAccessor::getAndroidBTProxyIBinder,
        "isServicePtrValid:nullAndroidBTBinder",
        "resetAndroidBTProxyService:connectionToProxySvcDied",
        // Unlike the other managers, a cached proxy is kept even when its binder has died: the
        // failing call (or the death notice) drops it.
        Keep::WhileHeld,
};

// After the list has been read, moved or trimmed, point every record at its owner again, so
// the records a client passes back (readCharacteristic and the rest) lead to live owners.
void relink(std::vector<BluetoothGattService>& services) {
    // The loops go by reference because the addresses stored must be those of the elements in the
    // list itself. Growing or copying the list afterwards puts the records elsewhere, and the
    // links would have to be set again.
    for (BluetoothGattService& service : services) {
        for (BluetoothGattCharacteristic& characteristic : service.characteristics) {
            characteristic.service = &service;
            for (BluetoothGattDescriptor& descriptor : characteristic.descriptors) {
                descriptor.characteristic = &characteristic;
            }
        }
    }
}

} // namespace

QUILLET_MANAGER_CORE(AndroidBTProxyManager, IAndroidBTProxy, mAndroidBTProxy,
                     getAndroidBTProxyService, resetAndroidBTProxyService, kProfile)

void AndroidBTProxyManager::resetLocked() {
    dropLocked(kTag, kProfile.reset, &mAndroidBTProxy);
}

// The lambda given as call makes the remote call, writes the service's answer through the pointer
// and returns the binder status. The status outranks the answer: if it failed, the operation
// returns false even when the flag had already been set to true.
template <typename Call>
bool AndroidBTProxyManager::callService(const char* operation, Call&& call) {
    return withProxy(
            kProfile, mLock, mAndroidBTProxy, [this] { ensureServiceLocked(); },
            [operation] {
                // The caller sees the same false as for a refusal by the service; only the log
                // tells the two apart.
                __android_log_print(ANDROID_LOG_ERROR, kTag, "%s:unableToGetHandleToProxyService",
                                    operation);
                return false;
            },
            [&](const sp<IAndroidBTProxy>& proxy) {
                // Starts as false, so a call that returns ok without writing the flag counts as
                // refused.
                bool result = false;
                if (callFailed(call(proxy, &result), kTag, "%s:failureCode=%d,message=%s\n",
                               operation)) {
                    // Only a failed status drops the proxy. An ok status with a false flag is an
                    // ordinary refusal and leaves it cached for the next operation.
                    resetLocked();
                    return false;
                }
                return result;
            });
}

bool AndroidBTProxyManager::startBLEScan(
        const std::vector<ScanFilter>* filters, const ScanSettings& settings,
        std::function<void(const std::vector<ScanResult>&)> onBatchScanResults,
        std::function<void(int)> onScanFailed,
        std::function<void(int, const ScanResult&)> onScanResult, int scanId) {
    // A null filter list is sent as an empty one. As both arms of the conditional are const
    // lvalues of the same type, the reference binds directly and the caller's filters are not
    // copied.
    static const std::vector<ScanFilter> kNoFilters;
    const std::vector<ScanFilter>& sent = filters != nullptr ? *filters : kNoFilters;
    return callService("startBLEScan", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        // Each scan gets an adapter of its own. The reference held here ends with the lambda, so
        // afterwards the adapter lives only through references taken during the call.
        sp<interfaces::IAndroidBLEScanCallback> callback = new internal::AndroidBLEScanCallbackImpl(
                onBatchScanResults, onScanFailed, onScanResult);
        return proxy->startBLEScan(sent, settings, callback, scanId, result);
    });
}

// The id is not compared with earlier startBLEScan calls, as no list of running scans is kept
// here; the service's answer decides.
bool AndroidBTProxyManager::stopBLEScan(int scanId) {
    return callService("stopBLEScan", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->stopBLEScan(scanId, result);
    });
}

bool AndroidBTProxyManager::connectGatt(const std::shared_ptr<BluetoothDevice>& device,
                                        bool autoConnect,
                                        std::shared_ptr<IAndroidBTGattCallback> callback,
                                        int transport, int& connId) {
    // Argument errors are caught before callService, so they neither need a proxy nor cost a
    // cached one.
    if (device == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "connectGatt:nullDevice");
        return false;
    }
    // The adapter would accept a null callback and merely drop each event, leaving a connection
    // nobody hears, so it is refused here.
    if (callback == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "connectGatt:nullCallback");
        return false;
    }
    return callService("connectGatt", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        sp<interfaces::IBluetoothGattCallback> adapter =
                new internal::AndroidBTGattCallbackImpl(callback);
        // A local copy goes into the call, so connId stays as it was when the status is a failure.
        int32_t answered = connId;
        Status status = proxy->connectGatt(*device, autoConnect, adapter, transport, &answered);
        if (status.isOk()) {
            connId = answered;
            // An answer of -1 means no connection although the remote call itself went well, so
            // the proxy is kept. The caller's variable is overwritten even then: with connId 3 on
            // entry and -1 answered, connId ends as -1 and the method returns false.
            if (answered == -1) {
                __android_log_print(ANDROID_LOG_WARN, kTag, "connectGatt:unableToConnect\n");
                *result = false;
            } else {
                *result = true;
            }
        }
        return status;
    });
}

// The flag is only the service's immediate answer. The services are not returned here:
// onServicesDiscovered reports the event and getServices fetches the list.
bool AndroidBTProxyManager::discoverServices(int connId) {
    return callService("discoverServices", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->discoverServices(connId, result);
    });
}

bool AndroidBTProxyManager::getServices(int connId, std::vector<BluetoothGattService>& services) {
    return callService("getServices", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        // The list is filled in a local first, so the caller's list changes only on success.
        std::vector<BluetoothGattService> slots(kServiceSlots);
        interfaces::internal::AndroidBTProxyGetServicesMetadata metadata;
        bool ok = false;
        Status status = proxy->getServices(connId, &slots, &metadata, &ok);
        if (!status.isOk()) {
            return status;
        }
        // The service refused: the status is still ok, so the proxy stays, and the caller's list
        // has not been touched.
        if (!ok) {
            __android_log_print(ANDROID_LOG_ERROR, kTag, "getServicesFailure");
            *result = false;
            return status;
        }
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "getServices:numServices=%d",
                            metadata.numServices);
        // The count comes from another process: never let it grow the list with blank entries
        // or, when negative, turn into a huge size.
        size_t count = metadata.numServices < 0 ? 0 : static_cast<size_t>(metadata.numServices);
        // With 20 slots, a count of 3 passes unchanged, 25 is logged and cut to 20, and -4,
        // already turned into 0 above, is logged and stays 0. The call still succeeds in the last
        // case, with an empty list.
        if (metadata.numServices < 0 || count > slots.size()) {
            __android_log_print(ANDROID_LOG_WARN, kTag,
                                "getServices:numServicesBeyondList=%d,listSize=%zu",
                                metadata.numServices, slots.size());
            count = std::min(count, slots.size());
        }
        // Drops the unused slots at the end. The count is at most the size by now, so this can
        // only shrink the list.
        slots.resize(count);
        // The metadata holds a single address, which is written into each service that survived
        // the trim.
        for (BluetoothGattService& service : slots) {
            service.device.address = metadata.deviceAddress;
        }
        services = std::move(slots);
        // Has to follow the trim and the move, so that the links describe the final list. The
        // records the caller's list held before are gone, and pointers to them must no longer be
        // used.
        relink(services);
        *result = true;
        return status;
    });
}

bool AndroidBTProxyManager::readCharacteristic(int connId,
                                               const BluetoothGattCharacteristic& characteristic) {
    // The lambda dereferences the service. Only null can be detected here; a back-reference into a
    // list that has since been destroyed or refilled cannot.
    if (characteristic.service == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "readCharacteristic:missingService");
        return false;
    }
    // The value read is not returned by this call; it reaches the client through
    // onCharacteristicRead.
    return callService("readCharacteristic", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->readCharacteristic(connId, *characteristic.service, characteristic, result);
    });
}

bool AndroidBTProxyManager::writeCharacteristic(int connId,
                                                const BluetoothGattCharacteristic& characteristic) {
    if (characteristic.service == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "writeCharacteristic:missingService");
        return false;
    }
    // The bytes are sent as an argument of their own, taken from this pointer. Only a null value
    // is refused here; an empty array goes on to the service.
    if (characteristic.value == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "writeCharacteristic:missingValue");
        return false;
    }
    return callService("writeCharacteristic", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->writeCharacteristic(connId, *characteristic.service, characteristic,
                                          characteristic.value->getBytes(), result);
    });
}

bool AndroidBTProxyManager::readDescriptor(int connId, const BluetoothGattDescriptor& descriptor) {
    const BluetoothGattCharacteristic* characteristic = descriptor.characteristic;
    // Both links are needed, as the service is reached through the characteristic. The order
    // matters: the second test reads through the pointer the first has found not to be null.
    if (characteristic == nullptr || characteristic->service == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag,
                            "readDescriptor:missingCharacteristicOrService");
        return false;
    }
    return callService("readDescriptor", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->readDescriptor(connId, *characteristic->service, *characteristic, descriptor,
                                     result);
    });
}

bool AndroidBTProxyManager::writeDescriptor(int connId, const BluetoothGattDescriptor& descriptor) {
    const BluetoothGattCharacteristic* characteristic = descriptor.characteristic;
    if (characteristic == nullptr || characteristic->service == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag,
                            "writeDescriptor:missingCharacteristicOrService");
        return false;
    }
    // Tested after the links, so a descriptor that lacks both a link and a value is logged as
    // missingCharacteristicOrService.
    if (descriptor.value == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "writeDescriptor:missingValue");
        return false;
    }
    return callService("writeDescriptor", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->writeDescriptor(connId, *characteristic->service, *characteristic, descriptor,
                                      descriptor.value->getBytes(), result);
    });
}

bool AndroidBTProxyManager::setCharacteristicNotification(
        int connId, const BluetoothGattCharacteristic& characteristic, bool enable) {
    // The link is needed for switching off as well as on. The changes themselves arrive later
    // through onCharacteristicChanged.
    if (characteristic.service == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag,
                            "setCharacteristicNotification:missingService");
        return false;
    }
    return callService("setCharacteristicNotification",
                       [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
                           return proxy->setCharacteristicNotification(
                                   connId, *characteristic.service, characteristic, enable, result);
                       });
}

bool AndroidBTProxyManager::disconnect(int connId) {
    return callService("disconnect", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->disconnect(connId, result);
    });
}

// A remote call separate from disconnect: neither method issues the other, so a client that wants
// both has to make both calls.
bool AndroidBTProxyManager::close(int connId) {
    return callService("close", [&](const sp<IAndroidBTProxy>& proxy, bool* result) {
        return proxy->close(connId, result);
    });
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
