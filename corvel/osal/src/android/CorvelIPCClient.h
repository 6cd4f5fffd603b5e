// The client half of the pairing IPC: one per process, reached through the module's
// corvelOsal_ipcClient* functions.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include <binder/IBinder.h>
#include <utils/String16.h>

#include "android/CorvelIPCWeakOwner.h"
#include "corvel_osal.h"

namespace android {

class CorvelIPCClient : public std::enable_shared_from_this<CorvelIPCClient> {
public:
    // The client's own binder: sent to the server at connect and in every message, so the
    // server knows who speaks. It serves only CORVEL_OSAL_IPC_MESSAGE.
    using CorvelIPCClientCallback = CorvelIPCOwnerCallback<CorvelIPCClient>;
    using CorvelIPCClientDeathRecipient = CorvelIPCOwnerDeathRecipient<CorvelIPCClient>;

    explicit CorvelIPCClient(const corvelOsal_ipcClientCallbacks_t& callbacks);
    // The process's client, null while there is none.
    static std::shared_ptr<CorvelIPCClient> instance();
    ~CorvelIPCClient();
    CorvelIPCClient(const CorvelIPCClient&) = delete;
    CorvelIPCClient& operator=(const CorvelIPCClient&) = delete;

    // 0 once connected; -26 when already connected; -14 when the service never appeared; -4,
    // -1, or the server's refusal otherwise. A failed connect leaves nothing behind.
    corvelOsal_status_t connect(const String16& serviceName);
    // The server keeps a client until its process dies; there is nothing to undo here.
    corvelOsal_status_t disconnect();
    // Sends data[0 .. next_add); the caller has checked the serializer and its size.
    corvelOsal_status_t send(const corvelOsal_serializer_t& serializer);

    // Runs on a binder thread, possibly nested in this client's own send on the same thread,
    // so it takes none of the locks send holds.
    status_t handleRemoteMessage(const Parcel& data, Parcel* reply);
    // Called by the death recipient. True when the dead binder was this client's server: the
    // connection is then torn down and the client must be dropped.
    bool handleRemoteDied(const wp<IBinder>& who);
    // Calls disconnect_cb(0); made after the module has dropped the client.
    void notifyDisconnected();

    uint32_t clientId() const { return mClientId.load(); }
    // The binder the server knows this client by; null while not connected.
    sp<IBinder> callbackBinder() const;

private:
    void releaseConnectionLocked();
    sp<IBinder> serverBinder() const;

    // Serialises connect, send and the death handling.
    std::mutex mLock;
    const corvelOsal_ipcClientCallbacks_t mCallbacks;
    std::atomic<uint32_t> mClientId{0};
    // Set under mLock once the server died: the module drops this client, and a call that
    // still reaches it gets -25 like one that finds no client.
    bool mClosed = false;
    // The binder fields are written under mLock and, briefly, mBinderLock; the receive path
    // reads them under mBinderLock alone, which is never held across a call.
    mutable std::mutex mBinderLock;
    sp<IBinder> mCallback;
    sp<IBinder> mServer;
    sp<IBinder::DeathRecipient> mDeathRecipient;
};

template <>
status_t CorvelIPCOwnerCallback<CorvelIPCClient>::onTransact(uint32_t code, const Parcel& data,
                                                             Parcel* reply, uint32_t flags);
template <>
void CorvelIPCOwnerDeathRecipient<CorvelIPCClient>::binderDied(const wp<IBinder>& who);

}  // namespace android
