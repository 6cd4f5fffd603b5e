// The server half of the pairing IPC: one per process, registered under a fixed name and
// reached through the module's corvelOsal_ipcServer* functions.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include <binder/IBinder.h>
#include <utils/String16.h>

#include "android/CorvelIPCWeakOwner.h"
#include "corvel_osal.h"

namespace android {

class CorvelIPCServer : public std::enable_shared_from_this<CorvelIPCServer> {
public:
    // The binder registered with the service manager and sent in every message to a client.
    using CorvelIPCServerCallback = CorvelIPCOwnerCallback<CorvelIPCServer>;
    using CorvelIPCServerDeathRecipient = CorvelIPCOwnerDeathRecipient<CorvelIPCServer>;

    // One connected client.
    struct CorvelIPCObject {
        sp<IBinder> binder;
        sp<IBinder::DeathRecipient> deathRecipient;
        // Addresses do not fit the 32-bit wire field on every host, so ids come from a counter
        // instead; an id is never handed out twice while its client lives.
        uint32_t clientId = 0;
        // Held by the connecting thread until connect_cb returned, so that a death handled on
        // another thread never reports the client gone before it was reported connected.
        std::mutex announced;
    };

    explicit CorvelIPCServer(const corvelOsal_ipcServerCallbacks_t& callbacks);
    // The process's server, null while there is none.
    static std::shared_ptr<CorvelIPCServer> instance();
    // The binder registered for this server; null before init.
    sp<IBinder> callbackBinder();
    ~CorvelIPCServer();
    CorvelIPCServer(const CorvelIPCServer&) = delete;
    CorvelIPCServer& operator=(const CorvelIPCServer&) = delete;

    // Registers the server's binder under `serviceName` and starts the binder thread pool.
    corvelOsal_status_t init(const String16& serviceName);
    // The registration and the clients stay for the life of the process.
    corvelOsal_status_t deinit();
    // -8 when no connected client has this id.
    corvelOsal_status_t send(uint32_t clientId, const corvelOsal_serializer_t& serializer);

    // Binder-thread entry points of the three codes, and of a client's death.
    status_t handleRemoteConnect(const Parcel& data, Parcel* reply);
    status_t handleRemoteDisconnect(const Parcel& data, Parcel* reply);
    status_t handleRemoteMessage(const Parcel& data, Parcel* reply);
    void handleRemoteDied(const wp<IBinder>& who);

    size_t clientCount();
#ifdef KIRO_TESTING
    // Sets the counter the next id is counted up from, so that tests reach the wrap-around.
    void setLastClientIdForTesting(uint32_t id);
#endif

private:
    uint32_t nextClientIdLocked();
    CorvelIPCObject* findByBinderLocked(const IBinder* binder);

    // Guards the client list and the id counter; never held while a callback runs or a call
    // goes out, so callbacks may send.
    std::mutex mLock;
    const corvelOsal_ipcServerCallbacks_t mCallbacks;
    sp<IBinder> mCallback;
    std::vector<std::unique_ptr<CorvelIPCObject>> mClients;
    uint32_t mLastClientId = 0;
};

template <>
status_t CorvelIPCOwnerCallback<CorvelIPCServer>::onTransact(uint32_t code, const Parcel& data,
                                                             Parcel* reply, uint32_t flags);
template <>
void CorvelIPCOwnerDeathRecipient<CorvelIPCServer>::binderDied(const wp<IBinder>& who);

}  // namespace android
