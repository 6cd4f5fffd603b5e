#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/Vector.h>

// Packs four characters into a transaction code, as the platform's reserved codes are built.
#define B_PACK_CHARS(c1, c2, c3, c4) \
    ((((uint32_t)(c1)) << 24) | (((uint32_t)(c2)) << 16) | (((uint32_t)(c3)) << 8) | ((uint32_t)(c4)))

namespace android {

class BBinder;
class BpBinder;
class IInterface;
class Parcel;

// The base of every binder object: a local one (BBinder) or a proxy to one in another
// process (BpBinder). Always held through sp<>.
class IBinder : public virtual RefBase {
public:
    enum {
        FIRST_CALL_TRANSACTION = 0x00000001,
        LAST_CALL_TRANSACTION = 0x00ffffff,

        PING_TRANSACTION = B_PACK_CHARS('_', 'P', 'N', 'G'),
        DUMP_TRANSACTION = B_PACK_CHARS('_', 'D', 'M', 'P'),
        SHELL_COMMAND_TRANSACTION = B_PACK_CHARS('_', 'C', 'M', 'D'),
        INTERFACE_TRANSACTION = B_PACK_CHARS('_', 'N', 'T', 'F'),
        SYSPROPS_TRANSACTION = B_PACK_CHARS('_', 'S', 'P', 'R'),

        // The call returns as soon as it is queued; the reply parcel is not used.
        FLAG_ONEWAY = 0x00000001,
    };

    IBinder();

    // The local interface object when this binder is local and implements `descriptor`,
    // else null. IInterface's asInterface relies on it to skip a proxy for local objects.
    virtual sp<IInterface> queryLocalInterface(const String16& descriptor);

    // A proxy asks the remote object once and caches the answer; empty when it is dead.
    virtual const String16& getInterfaceDescriptor() const = 0;

    virtual bool isBinderAlive() const = 0;
    // OK when the object answers; DEAD_OBJECT when its process is gone.
    virtual status_t pingBinder() = 0;
    virtual status_t dump(int fd, const Vector<String16>& args) = 0;

    // Runs `code` on the object. `reply` may be null for one-way calls (flags FLAG_ONEWAY).
    // Returns the transport status: OK, DEAD_OBJECT, FAILED_TRANSACTION (too large), or the
    // status the object's onTransact returned.
    virtual status_t transact(uint32_t code, const Parcel& data, Parcel* reply,
                              uint32_t flags = 0) = 0;

    // Told once when the process that owns a linked remote object dies. binderDied runs on a
    // binder pool thread of the process that linked.
    class DeathRecipient : public virtual RefBase {
    public:
        virtual void binderDied(const wp<IBinder>& who) = 0;
    };

    // Only proxies can be linked: a local object gives INVALID_OPERATION. A proxy whose
    // process already died gives DEAD_OBJECT. The recipient is held weakly.
    virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0) = 0;
    // Removes the link that matches recipient, cookie and flags (a null recipient matches any
    // recipient with that cookie). NAME_NOT_FOUND when there is none, DEAD_OBJECT after death.
    virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                   uint32_t flags = 0,
                                   wp<DeathRecipient>* outRecipient = nullptr) = 0;

    virtual bool checkSubclass(const void* subclassID) const;

    typedef void (*object_cleanup_func)(const void* id, void* obj, void* cleanupCookie);

    // Per-object storage for attached helpers; `func` runs when the binder is destroyed.
    virtual void attachObject(const void* objectID, void* object, void* cleanupCookie,
                              object_cleanup_func func) = 0;
    virtual void* findObject(const void* objectID) const = 0;
    virtual void detachObject(const void* objectID) = 0;

    virtual BBinder* localBinder();
    virtual BpBinder* remoteBinder();

protected:
    virtual ~IBinder();
};

}  // namespace android
