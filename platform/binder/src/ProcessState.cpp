/*
 * Forwards process-wide binder requests to the Runtime of the current process, which holds the
 * thread pool, the object tables and the connections. Whatever goes through Runtime::self() builds
 * that runtime if there is none yet, so even a setter can start it. flattenBinder is the sending
 * half of object passing: it writes the owner and object number that Runtime::resolve turns back
 * into a binder.
 */
#include <binder/ProcessState.h>

#include <binder/BpBinder.h>
#include <binder_host/ContextManager.h>

#include "FlatBinder.h"
#include "ParcelAccess.h"
#include "Runtime.h"

namespace android {

// The public face of the process's binder state. It holds nothing itself, so the one instance
// stays valid across forks while the state behind it is made anew in each child.
ProcessState::ProcessState() = default;
ProcessState::~ProcessState() = default;

sp<ProcessState> ProcessState::self() {
    static sp<ProcessState>* instance = new sp<ProcessState>(new ProcessState());
    // Runs on every call, not just the first: a forked child inherits the static instance, and
    // this is what builds the child's own runtime.
    internal::Runtime::self();
    return *instance;
}

sp<ProcessState> ProcessState::selfOrNull() {
    if (internal::Runtime::selfIfExists() == nullptr) return nullptr;
    return self();
}

// Tries once and does not wait, so the result is null while no context manager can be reached.
sp<IBinder> ProcessState::getContextObject(const sp<IBinder>& /*caller*/) {
    return internal::Runtime::self()->contextObject(false);
}

void ProcessState::startThreadPool() { internal::Runtime::self()->startThreadPool(); }

status_t ProcessState::setThreadPoolMaxThreadCount(size_t maxThreads) {
    internal::Runtime::self()->pool().setMaxThreads(maxThreads);
    return OK;
}

void ProcessState::giveThreadPoolName() {
    pthread_setname_np(pthread_self(), makeBinderThreadName().string());
}

String8 ProcessState::makeBinderThreadName() {
    return String8(internal::Runtime::self()->pool().nextThreadName().c_str());
}

namespace host {

bool becomeContextManager(const sp<IBinder>& object) {
    return internal::Runtime::self()->becomeContextManager(object);
}

}  // namespace host

namespace internal {

void flattenBinder(const sp<IBinder>& binder, FlatBinder* out) {
    out->type = kFlatBinderType;
    BBinder* local = binder->localBinder();
    if (local != nullptr) {
        Runtime* runtime = Runtime::self();
        out->ownerPid = runtime->pid();
        out->objectId = runtime->localIdFor(local);
        return;
    }
    BpBinder* proxy = binder->remoteBinder();
    if (proxy != nullptr) {
        // A proxy is passed on under its owner's pid, not this process's, so the receiver deals
        // with the owner directly.
        out->ownerPid = proxy->remotePid();
        out->objectId = proxy->remoteId();
        return;
    }
    *out = FlatBinder{};
}

}  // namespace internal

}  // namespace android
