// In-process placeholder of the binder runtime so that code against the headers links.
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include <binder/BpBinder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include "LocalExtras.h"
#include "ParcelAccess.h"
#include "Runtime.h"

namespace android {
namespace internal {

// Empty but complete: BpBinder's constructor takes a unique_ptr to it, and destroying that pointer
// needs the full type.
struct ProxyState {};
class ThreadContext {};

// No table of local objects is kept here, as an object's number lives in its LocalExtras, so there
// is nothing to remove.
void Runtime::forgetLocal(BBinder*, uint64_t, uint64_t) {}

// Describes an object as owned by this process and, for a local one, by a number it gets when
// first flattened and keeps. The first object flattened gets 1, the next 2, and the first one
// again still 1. `binder` must not be null.
void flattenBinder(const sp<IBinder>& binder, FlatBinder* out) {
    // Starts at 1 because an id of 0 means that no number has been given yet. Atomic because the
    // lock below belongs to one object, while threads flattening different objects share this
    // counter.
    static std::atomic<uint64_t> next{1};
    out->type = kFlatBinderType;
    out->ownerPid = getpid();
    BBinder* local = binder->localBinder();
    if (local != nullptr) {
        LocalExtras* e = LocalExtras::of(local);
        // Makes the test and the assignment one step, so two threads flattening the same object
        // agree on its number.
        std::lock_guard<std::mutex> lock(e->lock);
        if (e->id == 0) e->id = next++;
        out->objectId = e->id;
    }
}

}  // namespace internal

BpBinder::BpBinder(std::unique_ptr<internal::ProxyState> state) : mState(std::move(state)) {}
BpBinder::~BpBinder() = default;
// Static because a reference is returned; the descriptor is empty for every proxy.
const String16& BpBinder::getInterfaceDescriptor() const { static String16 e; return e; }
bool BpBinder::isBinderAlive() const { return false; }
status_t BpBinder::pingBinder() { return DEAD_OBJECT; }
status_t BpBinder::dump(int, const Vector<String16>&) { return DEAD_OBJECT; }
// Fails without touching the reply, in line with isBinderAlive and pingBinder, which report the
// object dead too.
status_t BpBinder::transact(uint32_t, const Parcel&, Parcel*, uint32_t) { return DEAD_OBJECT; }
status_t BpBinder::linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) { return DEAD_OBJECT; }
status_t BpBinder::unlinkToDeath(const wp<DeathRecipient>&, void*, uint32_t, wp<DeathRecipient>*) { return DEAD_OBJECT; }
// Nothing is stored, so findObject gives null even after an attach and the cleanup function is not
// called.
void BpBinder::attachObject(const void*, void*, void*, object_cleanup_func) {}
void* BpBinder::findObject(const void*) const { return nullptr; }
void BpBinder::detachObject(const void*) {}
BpBinder* BpBinder::remoteBinder() { return this; }
pid_t BpBinder::remotePid() const { return 0; }
uint64_t BpBinder::remoteId() const { return 0; }
void BpBinder::onLastStrongRef(const void*) {}

ProcessState::ProcessState() = default;
ProcessState::~ProcessState() = default;
// Made on the first call, once even if threads race, and kept by the static strong pointer.
sp<ProcessState> ProcessState::self() { static sp<ProcessState> p = new ProcessState(); return p; }
// Creates the instance if there is none yet, so the result is not null here.
sp<ProcessState> ProcessState::selfOrNull() { return self(); }
sp<IBinder> ProcessState::getContextObject(const sp<IBinder>&) { return nullptr; }
void ProcessState::startThreadPool() {}
status_t ProcessState::setThreadPoolMaxThreadCount(size_t) { return OK; }
void ProcessState::giveThreadPoolName() {}
String8 ProcessState::makeBinderThreadName() { return String8("Binder"); }
bool ProcessState::becomeContextManager(const sp<IBinder>&) { return false; }

IPCThreadState::IPCThreadState(internal::ThreadContext* c) : mContext(c) {}
IPCThreadState::~IPCThreadState() = default;
// One object per thread, destroyed when the thread ends, so the pointer must not outlive the
// thread that asked for it.
IPCThreadState* IPCThreadState::self() { thread_local IPCThreadState s(nullptr); return &s; }
IPCThreadState* IPCThreadState::selfOrNull() { return self(); }
sp<ProcessState> IPCThreadState::process() { return ProcessState::self(); }
// The caller is always this process itself, which is why clearing and restoring the identity below
// change nothing and the token can be 0.
pid_t IPCThreadState::getCallingPid() const { return getpid(); }
uid_t IPCThreadState::getCallingUid() const { return getuid(); }
int64_t IPCThreadState::clearCallingIdentity() { return 0; }
void IPCThreadState::restoreCallingIdentity(int64_t) {}
void IPCThreadState::setStrictModePolicy(int32_t) {}
int32_t IPCThreadState::getStrictModePolicy() const { return 0; }
// pause returns once a signal handler has run, so the loop is what keeps the thread here for good.
void IPCThreadState::joinThreadPool(bool) { for (;;) pause(); }
void IPCThreadState::stopProcess(bool) {}
void IPCThreadState::flushCommands() {}
status_t IPCThreadState::clearLastError() { return mContext ? OK : OK; }

namespace {
// Keeps services by name in a map of this process, with each access to the map under mLock.
class LocalServiceManager : public IServiceManager {
public:
    // Does not wait for a service to appear: an unknown name gives null at once, as in
    // checkService.
    sp<IBinder> getService(const String16& name) const override { return checkService(name); }
    sp<IBinder> checkService(const String16& name) const override {
        std::lock_guard<std::mutex> l(mLock);
        auto it = mServices.find(String8(name).string());
        return it == mServices.end() ? nullptr : it->second;
    }
    status_t addService(const String16& name, const sp<IBinder>& s, bool) override {
        std::lock_guard<std::mutex> l(mLock);
        // A second service under the same name replaces the first. The map holds a strong
        // reference, so a registered object stays alive while its entry does.
        mServices[String8(name).string()] = s;
        return OK;
    }
    Vector<String16> listServices() override {
        std::lock_guard<std::mutex> l(mLock);
        Vector<String16> r;
        // Copies the names under the lock, so later registrations do not affect the caller's list;
        // they come out in the map's sorted order.
        for (auto& e : mServices) r.add(String16(e.first.c_str()));
        return r;
    }
protected:
    IBinder* onAsBinder() override { return nullptr; }
private:
    // Mutable because the const lookups have to lock it too.
    mutable std::mutex mLock;
    std::map<std::string, sp<IBinder>> mServices;
};
}  // namespace

IServiceManager::IServiceManager() {}
IServiceManager::~IServiceManager() {}
const String16 IServiceManager::descriptor("android.os.IServiceManager");
const String16& IServiceManager::getInterfaceDescriptor() const { return descriptor; }
sp<IServiceManager> IServiceManager::asInterface(const sp<IBinder>&) { return nullptr; }
// One shared instance, so a service added through one call is found through the next.
sp<IServiceManager> defaultServiceManager() { static sp<IServiceManager> sm = new LocalServiceManager(); return sm; }
bool checkCallingPermission(const String16&) { return true; }

}  // namespace android
