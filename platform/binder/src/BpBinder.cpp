/*
 * Stands in for an object in another process and sends calls to it through the Runtime. What
 * changes over its life sits in ProxyState under separate locks for the descriptor, the attached
 * objects and the death recipients. The state also records a generation: in a forked child it no
 * longer matches the current one, and the proxy then acts as dead instead of using the parent's
 * connections.
 */
#include <binder/BpBinder.h>

#include <binder/Parcel.h>

#include "Generation.h"
#include "ProxyState.h"
#include "Runtime.h"

namespace android {

BpBinder::BpBinder(std::unique_ptr<internal::ProxyState> state) : mState(std::move(state)) {}

BpBinder::~BpBinder() {
    if (mState->generation != internal::currentGeneration()) {
        // Inherited from the parent of a fork: its helpers' cleanup may touch parent state.
        return;
    }
    std::lock_guard<std::mutex> lock(mState->objectsLock);
    // The cleanup functions run with objectsLock held, so they must not call this proxy's attach,
    // find or detach methods.
    mState->objects.kill();
}

// Tells the runtime that this process has dropped its last strong reference. A proxy inherited
// through a fork stays silent, and a runtime that does not exist is not created just for this.
void BpBinder::onLastStrongRef(const void* /*id*/) {
    if (mState->generation != internal::currentGeneration()) return;
    internal::Runtime* runtime = internal::Runtime::selfIfExists();
    if (runtime != nullptr) runtime->proxyReleased(this, *mState);
}

pid_t BpBinder::remotePid() const { return mState->pid; }
uint64_t BpBinder::remoteId() const { return mState->id; }

bool BpBinder::isBinderAlive() const {
    return mState->generation == internal::currentGeneration() && mState->alive();
}

status_t BpBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    // Tested before Runtime::self(), so an inherited proxy never reaches the child's runtime. The
    // other side can still die after the test; the call's own status then tells.
    if (!isBinderAlive()) return DEAD_OBJECT;
    return internal::Runtime::self()->transact(*mState, code, data, reply, flags);
}

status_t BpBinder::pingBinder() {
    Parcel data;
    Parcel reply;
    // Only the status counts; the content of the reply is not examined.
    return transact(PING_TRANSACTION, data, &reply);
}

status_t BpBinder::dump(int /*fd*/, const Vector<String16>& /*args*/) {
    // A descriptor cannot travel over this transport.
    return isBinderAlive() ? INVALID_OPERATION : DEAD_OBJECT;
}

const String16& BpBinder::getInterfaceDescriptor() const {
    // Held across the remote call, so threads that ask at once wait for one query instead of each
    // sending their own. A failed query leaves descriptorKnown false and the next caller tries
    // again. Once known, the string is not rewritten here, which keeps the returned reference
    // usable after the lock is released.
    std::lock_guard<std::mutex> lock(mState->descriptorLock);
    if (!mState->descriptorKnown && isBinderAlive()) {
        Parcel data;
        Parcel reply;
        status_t status =
                const_cast<BpBinder*>(this)->transact(INTERFACE_TRANSACTION, data, &reply);
        String16 descriptor;
        if (status == OK && reply.readString16(&descriptor) == OK) {
            mState->descriptor = descriptor;
            mState->descriptorKnown = true;
        }
    }
    return mState->descriptor;
}

status_t BpBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie,
                               uint32_t flags) {
    if (recipient == nullptr) return BAD_VALUE;
    if (mState->generation != internal::currentGeneration()) return DEAD_OBJECT;
    std::lock_guard<std::mutex> lock(mState->lock);
    // Read under the same lock as the list: a dead proxy takes no more recipients, and the caller
    // learns of the death from the result.
    if (mState->phase == internal::ProxyState::Phase::Dead) return DEAD_OBJECT;
    // Duplicates are kept, so linking the same recipient twice takes two unlinks to undo.
    mState->obituaries.push_back({recipient, cookie, flags});
    return OK;
}

status_t BpBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie,
                                 uint32_t flags, wp<DeathRecipient>* outRecipient) {
    std::lock_guard<std::mutex> lock(mState->lock);
    if (mState->phase == internal::ProxyState::Phase::Dead) return DEAD_OBJECT;
    auto& obituaries = mState->obituaries;
    for (auto it = obituaries.begin(); it != obituaries.end(); ++it) {
        // A given recipient is matched by itself and its cookie is ignored; the cookie decides
        // only when the recipient is null. With null, cookie c and flags 0, the first entry
        // holding c and 0 is removed.
        const bool matches = it->recipient == recipient ||
                             (recipient == nullptr && it->cookie == cookie);
        if (matches && it->flags == flags) {
            // Copied out before the erase, which destroys the entry.
            if (outRecipient != nullptr) *outRecipient = it->recipient;
            obituaries.erase(it);
            return OK;
        }
    }
    return NAME_NOT_FOUND;
}

void BpBinder::attachObject(const void* objectID, void* object, void* cleanupCookie,
                            object_cleanup_func func) {
    std::lock_guard<std::mutex> lock(mState->objectsLock);
    mState->objects.attach(objectID, object, cleanupCookie, func);
}

void* BpBinder::findObject(const void* objectID) const {
    std::lock_guard<std::mutex> lock(mState->objectsLock);
    return mState->objects.find(objectID);
}

void BpBinder::detachObject(const void* objectID) {
    std::lock_guard<std::mutex> lock(mState->objectsLock);
    mState->objects.detach(objectID);
}

// A non-null result is how callers tell a proxy from a local object.
BpBinder* BpBinder::remoteBinder() { return this; }

}  // namespace android
