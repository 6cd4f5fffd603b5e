/*
 * Looks up, registers and lists named services, on both sides of the call. The proxy packs
 * arguments into a Parcel and sends them to the remote service manager;
 * BnServiceManager::onTransact unpacks them in the same order and calls the real implementation,
 * so a change to one side's layout needs the same change on the other. defaultServiceManager finds
 * the manager through the runtime and caches its proxy for the process under a lock that a forked
 * child replaces.
 */
#include <binder/IServiceManager.h>

#include <time.h>

#include <binder/Parcel.h>
#include <log/log.h>

#include "Generation.h"
#include "Runtime.h"

#undef LOG_TAG
#define LOG_TAG "ServiceManager"

namespace android {

namespace {

// How long getService waits for a name to be registered, and how often it asks.
constexpr int kGetServiceWaitMs = 5000;
// Must stay below 1000: the pause goes into tv_nsec alone, which nanosleep refuses from 1000000000
// up.
constexpr int kGetServicePollMs = 50;

class BpServiceManager : public BpInterface<IServiceManager> {
public:
    explicit BpServiceManager(const sp<IBinder>& impl) : BpInterface<IServiceManager>(impl) {}

    sp<IBinder> getService(const String16& name) const override {
        const struct timespec pause = {0, kGetServicePollMs * 1000 * 1000};
        // Asks first and sleeps after, so a registered service costs no wait. With 5000 and 50
        // that makes at most 101 checks and 100 pauses; time spent in the calls themselves is not
        // counted.
        for (int waited = 0;; waited += kGetServicePollMs) {
            sp<IBinder> service = checkService(name);
            if (service != nullptr) return service;
            if (waited >= kGetServiceWaitMs) break;
            nanosleep(&pause, nullptr);
        }
        ALOGW("service %s did not appear", String8(name).string());
        return nullptr;
    }

    // Null covers a failed call, an unreadable reply and an unknown name alike, so getService
    // keeps polling in each of these cases.
    sp<IBinder> checkService(const String16& name) const override {
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(IServiceManager::getInterfaceDescriptor());
        data.writeString16(name);
        if (remote()->transact(CHECK_SERVICE_TRANSACTION, data, &reply) != OK) return nullptr;
        sp<IBinder> service;
        if (reply.readStrongBinder(&service) != OK) return nullptr;
        return service;
    }

    status_t addService(const String16& name, const sp<IBinder>& service,
                        bool allowIsolated) override {
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(IServiceManager::getInterfaceDescriptor());
        data.writeString16(name);
        data.writeStrongBinder(service);
        data.writeInt32(allowIsolated ? 1 : 0);
        status_t status = remote()->transact(ADD_SERVICE_TRANSACTION, data, &reply);
        if (status != OK) return status;
        // Two results are kept apart: the status of the call itself, and the manager's own answer
        // carried in the reply.
        int32_t result = UNKNOWN_ERROR;
        status = reply.readInt32(&result);
        return status == OK ? result : status;
    }

    Vector<String16> listServices() override {
        Vector<String16> names;
        Parcel data;
        Parcel reply;
        data.writeInterfaceToken(IServiceManager::getInterfaceDescriptor());
        // A failed call looks the same to the caller as a manager with no services: an empty list.
        if (remote()->transact(LIST_SERVICES_TRANSACTION, data, &reply) != OK) return names;
        std::vector<String16> list;
        if (reply.readString16Vector(&list) != OK) return names;
        for (const String16& name : list) names.add(name);
        return names;
    }
};

// Held by pointer so that a forked child can swap in fresh ones without unlocking or destroying
// the old.
std::mutex* gDefaultLock = new std::mutex();
sp<IServiceManager>* gDefault = new sp<IServiceManager>();
bool gDefaultWaited = false;

void forgetDefaultAfterFork() {
    // The parent's lock may have been held by one of its threads, and its proxy is not ours
    // to release: both are left behind.
    gDefaultLock = new std::mutex();
    gDefault = new sp<IServiceManager>();
    gDefaultWaited = false;
}

}  // namespace

// The descriptor goes in front of each request and is compared by checkInterface, so both ends
// must use the same text.
IMPLEMENT_META_INTERFACE(ServiceManager, "android.os.IServiceManager")

status_t BnServiceManager::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                      uint32_t flags) {
    switch (code) {
        case GET_SERVICE_TRANSACTION:
        case CHECK_SERVICE_TRANSACTION: {
            if (!data.checkInterface(this)) return PERMISSION_DENIED;
            String16 name;
            status_t status = data.readString16(&name);
            if (status != OK) return status;
            // Never waits here: the waiting is the caller's, so no pool thread is tied up.
            return reply->writeStrongBinder(checkService(name));
        }
        case ADD_SERVICE_TRANSACTION: {
            // Besides checking the caller's descriptor, this moves the position past it to the
            // first argument, so it has to come before the reads.
            if (!data.checkInterface(this)) return PERMISSION_DENIED;
            String16 name;
            sp<IBinder> service;
            int32_t allowIsolated = 0;
            status_t status = data.readString16(&name);
            if (status == OK) status = data.readStrongBinder(&service);
            if (status == OK) status = data.readInt32(&allowIsolated);
            if (status != OK) return status;
            return reply->writeInt32(addService(name, service, allowIsolated != 0));
        }
        case LIST_SERVICES_TRANSACTION: {
            if (!data.checkInterface(this)) return PERMISSION_DENIED;
            Vector<String16> names = listServices();
            std::vector<String16> list(names.begin(), names.end());
            return reply->writeString16Vector(list);
        }
        default:
            return BBinder::onTransact(code, data, reply, flags);
    }
}

sp<IServiceManager> defaultServiceManager() {
    internal::Runtime* runtime = internal::Runtime::self();
    internal::addForkChildHook(forgetDefaultAfterFork);
    // Held during the lookup too, so other callers queue behind the first one while it waits for
    // the manager.
    std::lock_guard<std::mutex> lock(*gDefaultLock);
    if (*gDefault != nullptr && IInterface::asBinder(*gDefault)->isBinderAlive()) {
        return *gDefault;
    }
    // Only the first lookup waits for a service manager to come up; after one died, callers
    // get a dead proxy at once and the next call looks again.
    sp<IBinder> context = runtime->contextObject(!gDefaultWaited);
    gDefaultWaited = true;
    // With no manager found, the old proxy is preferred to a new dead one, and gDefault is left as
    // it was.
    if (context == nullptr) {
        if (*gDefault != nullptr) return *gDefault;
        return interface_cast<IServiceManager>(runtime->deadProxy());
    }
    *gDefault = interface_cast<IServiceManager>(context);
    return *gDefault;
}

bool checkCallingPermission(const String16& /*permission*/) { return true; }

}  // namespace android
