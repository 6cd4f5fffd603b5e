/*
 * Keeps a map from names to binders behind one mutex and erases entries when a death notice comes
 * in. Registration links to the binder's death first, then swaps the map entry, then unlinks the
 * binder it replaced. Calls that link or unlink are made with the mutex released, since binderDied
 * takes it too.
 */
#include "ServiceManager.h"

#include <binder/IPCThreadState.h>
#include <log/log.h>

#undef LOG_TAG
#define LOG_TAG "servicemanager"

namespace android {

sp<IBinder> ServiceManager::getService(const String16& name) const { return checkService(name); }

sp<IBinder> ServiceManager::checkService(const String16& name) const {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mServices.find(name);
    return it == mServices.end() ? nullptr : it->second;
}

status_t ServiceManager::addService(const String16& name, const sp<IBinder>& service,
                                    bool /*allowIsolated*/) {
    if (name.size() == 0 || service == nullptr) return BAD_VALUE;
    // A service whose process is already gone would never be dropped: refuse it.
    if (service->remoteBinder() != nullptr && service->linkToDeath(this) != OK) {
        return DEAD_OBJECT;
    }
    // Holds the replaced binder past the locked block, so that overwriting the slot cannot drop
    // its last reference under mLock.
    sp<IBinder> previous;
    {
        std::lock_guard<std::mutex> lock(mLock);
        sp<IBinder>& slot = mServices[name];
        previous = slot;
        slot = service;
    }
    if (previous != nullptr && previous != service && previous->remoteBinder() != nullptr) {
        // One binder may serve several names. If "a" and "b" both hold X and "a" is replaced, X
        // keeps its death link for the sake of "b".
        bool stillRegistered = false;
        {
            std::lock_guard<std::mutex> lock(mLock);
            for (const auto& entry : mServices) stillRegistered |= entry.second == previous;
        }
        if (!stillRegistered) previous->unlinkToDeath(this);
    }
    ALOGI("add service '%s' from pid %d", String8(name).string(),
          IPCThreadState::self()->getCallingPid());
    return OK;
}

Vector<String16> ServiceManager::listServices() {
    Vector<String16> names;
    std::lock_guard<std::mutex> lock(mLock);
    for (const auto& entry : mServices) names.add(entry.first);
    return names;
}

void ServiceManager::binderDied(const wp<IBinder>& who) {
    std::lock_guard<std::mutex> lock(mLock);
    for (auto it = mServices.begin(); it != mServices.end();) {
        // Compares addresses without promoting. The map's strong reference keeps the address from
        // being reused, and the loop goes on because the binder may be registered under other
        // names.
        if (it->second.get() == who.unsafe_get()) {
            ALOGI("service '%s' died", String8(it->first).string());
            it = mServices.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace android
