#pragma once

#include <atomic>

#include <binder/IBinder.h>

namespace android {

namespace internal {
struct LocalExtras;
}

// A local binder object: what other processes reach through their proxies. Subclasses
// implement onTransact (usually through BnInterface).
class BBinder : public IBinder {
public:
    BBinder();

    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const Vector<String16>& args) override;

    // Rewinds `data`, answers the reserved ping code itself and hands every other code to
    // onTransact; rewinds `reply` afterwards so the caller reads from its start.
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags = 0) override;

    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0,
                           wp<DeathRecipient>* outRecipient = nullptr) override;

    void attachObject(const void* objectID, void* object, void* cleanupCookie,
                      object_cleanup_func func) override;
    void* findObject(const void* objectID) const override;
    void detachObject(const void* objectID) override;

    BBinder* localBinder() override;

protected:
    ~BBinder() override;

    // Handles codes a subclass does not define: the interface query answers with the
    // descriptor, every other code gives UNKNOWN_TRANSACTION.
    virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags = 0);

private:
    BBinder(const BBinder&) = delete;
    BBinder& operator=(const BBinder&) = delete;

    friend struct internal::LocalExtras;
    internal::LocalExtras* extras() const;

    mutable std::atomic<internal::LocalExtras*> mExtras;
};

// Base of interface proxies: holds the remote binder for the proxy's lifetime.
class BpRefBase : public virtual RefBase {
protected:
    explicit BpRefBase(const sp<IBinder>& remote);
    ~BpRefBase() override;

    inline IBinder* remote() { return mRemote.get(); }
    inline IBinder* remote() const { return mRemote.get(); }

private:
    BpRefBase(const BpRefBase&) = delete;
    BpRefBase& operator=(const BpRefBase&) = delete;

    const sp<IBinder> mRemote;
};

}  // namespace android
