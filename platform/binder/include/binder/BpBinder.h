#pragma once

#include <memory>

#include <binder/IBinder.h>

namespace android {

namespace internal {
struct FlatBinder;
struct ProxyState;
class Runtime;
void flattenBinder(const sp<IBinder>& binder, FlatBinder* out);
}

// A proxy to an object that lives in another process. Proxies are made only by the binder
// runtime when a parcel brings a remote object in; the same remote object always comes back
// as the same proxy while anyone in the process holds it.
class BpBinder : public IBinder {
public:
    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t dump(int fd, const Vector<String16>& args) override;

    // Two-way calls block until the reply arrives; while waiting, the thread serves calls
    // that the callee makes back into this process within the same call chain.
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

    BpBinder* remoteBinder() override;

protected:
    ~BpBinder() override;

private:
    friend class internal::Runtime;
    // The transport's address of the object, which the device's proxy does not show: the
    // process that owns it, and the object's number there.
    friend void internal::flattenBinder(const sp<IBinder>& binder, internal::FlatBinder* out);
    pid_t remotePid() const;
    uint64_t remoteId() const;
    explicit BpBinder(std::unique_ptr<internal::ProxyState> state);
    BpBinder(const BpBinder&) = delete;
    BpBinder& operator=(const BpBinder&) = delete;

    void onLastStrongRef(const void* id) override;

    const std::unique_ptr<internal::ProxyState> mState;
};

}  // namespace android
