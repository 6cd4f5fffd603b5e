/*
 * Supplies the default answers of IBinder and the local side of a binder. BBinder handles a call
 * by running onTransact directly on the calling thread, and keeps its less common state in a
 * LocalExtras block that is made on first need. Attached objects live in an ObjectManager, which
 * has no lock of its own: its owner must hold one around attach, find and detach.
 */
#include <binder/Binder.h>

#include <binder/IInterface.h>
#include <binder/Parcel.h>

#include "LocalExtras.h"
#include "Runtime.h"

namespace android {

// ---- IBinder ----

IBinder::IBinder() = default;
IBinder::~IBinder() = default;

sp<IInterface> IBinder::queryLocalInterface(const String16& /*descriptor*/) { return nullptr; }
bool IBinder::checkSubclass(const void* /*subclassID*/) const { return false; }
BBinder* IBinder::localBinder() { return nullptr; }
BpBinder* IBinder::remoteBinder() { return nullptr; }

// ---- attached objects ----

namespace internal {

void ObjectManager::attach(const void* objectID, void* object, void* cleanupCookie,
                           IBinder::object_cleanup_func func) {
    // Attaching under an id that is already present replaces the entry without running the earlier
    // cleanup function.
    mObjects[objectID] = Entry{object, cleanupCookie, func};
}

void* ObjectManager::find(const void* objectID) const {
    auto it = mObjects.find(objectID);
    return it == mObjects.end() ? nullptr : it->second.object;
}

// Forgets the entry without running its cleanup function, so the object is the caller's to
// release.
void ObjectManager::detach(const void* objectID) { mObjects.erase(objectID); }

void ObjectManager::kill() {
    std::map<const void*, Entry> objects;
    // The map is emptied before the first cleanup function runs, so the loop walks a private copy
    // that no change to mObjects can disturb.
    objects.swap(mObjects);
    for (auto& [id, entry] : objects) {
        if (entry.func != nullptr) entry.func(id, entry.object, entry.cleanupCookie);
    }
}

}  // namespace internal

// ---- BBinder ----

BBinder::BBinder() : mExtras(nullptr) {}

BBinder::~BBinder() {
    internal::LocalExtras* extras = mExtras.load();
    if (extras == nullptr) return;
    // An id of 0 means none was given out. Otherwise the runtime must forget this object before
    // its memory goes, or the id would still lead to it.
    if (extras->id != 0) internal::Runtime::forgetLocal(this, extras->id, extras->idGeneration);
    delete extras;
}

internal::LocalExtras* BBinder::extras() const {
    internal::LocalExtras* extras = mExtras.load(std::memory_order_acquire);
    if (extras != nullptr) return extras;
    auto* fresh = new internal::LocalExtras();
    // Threads may race to create the block. One exchange wins; a loser deletes its own copy and
    // returns the winner's, which the failed exchange has stored in extras. The release half of
    // the ordering publishes the finished block to the acquiring load above.
    if (mExtras.compare_exchange_strong(extras, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return extras;
}

const String16& BBinder::getInterfaceDescriptor() const {
    // Static because the method returns a reference, which must outlive the call.
    static const String16 empty;
    return empty;
}

bool BBinder::isBinderAlive() const { return true; }
status_t BBinder::pingBinder() { return OK; }
status_t BBinder::dump(int /*fd*/, const Vector<String16>& /*args*/) { return OK; }

status_t BBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    // Rewound so that the handler reads from the start, wherever the parcel's position was left.
    // The reply is rewound below for the caller in the same way.
    data.setDataPosition(0);
    status_t status = OK;
    switch (code) {
        // Answered before onTransact, so a subclass neither sees a ping nor can override its
        // answer here.
        case PING_TRANSACTION:
            if (reply != nullptr) reply->writeInt32(static_cast<int32_t>(PING_TRANSACTION));
            break;
        default:
            status = onTransact(code, data, reply, flags);
            break;
    }
    if (reply != nullptr) reply->setDataPosition(0);
    return status;
}

// An override should pass codes it does not know to this method, or the descriptor query goes
// unanswered.
status_t BBinder::onTransact(uint32_t code, const Parcel& /*data*/, Parcel* reply,
                             uint32_t /*flags*/) {
    switch (code) {
        case INTERFACE_TRANSACTION:
            // A one-way call arrives with a null reply, which leaves nowhere to put the
            // descriptor.
            if (reply == nullptr) return BAD_VALUE;
            return reply->writeString16(getInterfaceDescriptor());
        default:
            return UNKNOWN_TRANSACTION;
    }
}

status_t BBinder::linkToDeath(const sp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                              uint32_t /*flags*/) {
    // A local object lives in this very process, so there is no remote death to report. Callers
    // can test remoteBinder() first, as the service manager does.
    return INVALID_OPERATION;
}

status_t BBinder::unlinkToDeath(const wp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                                uint32_t /*flags*/, wp<DeathRecipient>* /*outRecipient*/) {
    return INVALID_OPERATION;
}

void BBinder::attachObject(const void* objectID, void* object, void* cleanupCookie,
                           object_cleanup_func func) {
    internal::LocalExtras* e = extras();
    std::lock_guard<std::mutex> lock(e->lock);
    e->objects.attach(objectID, object, cleanupCookie, func);
}

void* BBinder::findObject(const void* objectID) const {
    internal::LocalExtras* e = extras();
    std::lock_guard<std::mutex> lock(e->lock);
    return e->objects.find(objectID);
}

void BBinder::detachObject(const void* objectID) {
    internal::LocalExtras* e = extras();
    std::lock_guard<std::mutex> lock(e->lock);
    e->objects.detach(objectID);
}

BBinder* BBinder::localBinder() { return this; }

// ---- BpRefBase ----

BpRefBase::BpRefBase(const sp<IBinder>& remote) : mRemote(remote) {}
BpRefBase::~BpRefBase() = default;

}  // namespace android
