#pragma once

#include <binder/IInterface.h>
#include <utils/String16.h>
#include <utils/Vector.h>

namespace android {

// The registry of named services. One service manager runs per socket directory; every
// process reaches it through defaultServiceManager().
class IServiceManager : public IInterface {
public:
    DECLARE_META_INTERFACE(ServiceManager)

    // Waits about five seconds for `name` to be registered; null if it never is.
    virtual sp<IBinder> getService(const String16& name) const = 0;
    // Returns at once: the service, or null.
    virtual sp<IBinder> checkService(const String16& name) const = 0;
    // Registers (or replaces) `name`. The service manager drops it when the process that
    // owns `service` dies. BAD_VALUE for an empty name or a null service.
    virtual status_t addService(const String16& name, const sp<IBinder>& service,
                                bool allowIsolated = false) = 0;
    // The registered names, sorted.
    virtual Vector<String16> listServices() = 0;

    enum {
        GET_SERVICE_TRANSACTION = IBinder::FIRST_CALL_TRANSACTION,
        CHECK_SERVICE_TRANSACTION,
        ADD_SERVICE_TRANSACTION,
        LIST_SERVICES_TRANSACTION,
    };
};

// The service manager's side: implementations fill in the four methods.
class BnServiceManager : public BnInterface<IServiceManager> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

// The process's proxy to the service manager of $ANDROID_BINDER_DIR. When the service
// manager is not running yet it waits for it a few seconds; a proxy that died is replaced
// on the next call.
sp<IServiceManager> defaultServiceManager();

// getService with the interface cast; NAME_NOT_FOUND when the service never appeared.
template <typename INTERFACE>
status_t getService(const String16& name, sp<INTERFACE>* outService) {
    const sp<IServiceManager> sm = defaultServiceManager();
    if (sm == nullptr) return NAME_NOT_FOUND;
    *outService = interface_cast<INTERFACE>(sm->getService(name));
    return *outService != nullptr ? OK : NAME_NOT_FOUND;
}

// Same-uid peers are the only ones that can reach this process, so every caller holds every
// permission; kept for code that asks.
bool checkCallingPermission(const String16& permission);

}  // namespace android
