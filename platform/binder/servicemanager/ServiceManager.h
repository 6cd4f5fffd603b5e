#pragma once

#include <map>
#include <mutex>
#include <string>

#include <binder/IServiceManager.h>

namespace android {

// The registry behind the service manager daemon: names to binders, each watched so that a
// service goes when the process that serves it dies.
class ServiceManager : public BnServiceManager, public IBinder::DeathRecipient {
public:
    sp<IBinder> getService(const String16& name) const override;
    sp<IBinder> checkService(const String16& name) const override;
    // Replaces a service registered under the same name. BAD_VALUE for an empty name or a
    // null service.
    status_t addService(const String16& name, const sp<IBinder>& service,
                        bool allowIsolated) override;
    Vector<String16> listServices() override;

    // Runs on a pool thread when a registered service's process died.
    void binderDied(const wp<IBinder>& who) override;

private:
    mutable std::mutex mLock;
    std::map<String16, sp<IBinder>> mServices;
};

}  // namespace android
