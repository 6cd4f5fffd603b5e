#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <binder/Binder.h>
#include <binder/BpBinder.h>
#include <binder/Parcel.h>

#include "ControlLoop.h"
#include "FlatBinder.h"
#include "ParcelAccess.h"
#include "ThreadPool.h"
#include "Wire.h"

namespace android {
namespace internal {

class ChainWaiter;
class Link;
class Listener;
class OnewayChannel;
struct ProxyState;

// The binder state of this process: its socket, the local objects other processes may
// reach (by number), the one proxy per remote object, the links and one-way channels to its
// peers, the control thread and the pool. One exists per process; a forked child makes its
// own on first use and never touches its parent's.
class Runtime {
public:
    static Runtime* self();
    static Runtime* selfIfExists();

    pid_t pid() const { return mPid; }
    uint64_t generation() const { return mGeneration; }
    std::string socketPathFor(pid_t pid) const;
    ControlLoop& controlLoop() { return mControl; }
    ThreadPool& pool() { return mPool; }

    // ---- local objects ----
    // The number of `binder` for other processes, given on first use.
    uint64_t localIdFor(BBinder* binder);
    // The local object with number `id`, null if it is gone.
    sp<BBinder> localById(uint64_t id);
    // A peer takes or gives back references (control thread). While any peer holds one the
    // object is kept alive.
    bool acquireLocal(uint64_t id);
    void releaseLocal(uint64_t id, uint32_t count);
    static void forgetLocal(BBinder* binder, uint64_t id, uint64_t generation);

    // ---- remote objects ----
    // A received object: the local one it names, or this process's one proxy for it (made and
    // counted at the owner before it is returned). Null only for a local number that is gone.
    sp<IBinder> resolve(const FlatBinder& flat);
    void resolveObjects(const Frame& frame, ParcelAccess::Objects* out);
    // The proxy's last strong reference went away.
    void proxyReleased(BpBinder* proxy, ProxyState& state);
    // A proxy that is dead from the start, for objects that cannot be reached.
    sp<IBinder> deadProxy();
    status_t transact(ProxyState& proxy, uint32_t code, const Parcel& data, Parcel* reply,
                      uint32_t flags);

    // ---- the service manager ----
    // The service manager's root object; null while no service manager runs. With `wait`,
    // waits a few seconds for one to appear.
    sp<IBinder> contextObject(bool wait);
    bool becomeContextManager(const sp<IBinder>& object);

    // ---- peers ----
    void onPeerDied(Link* link);
    void onOnewayChannelClosed(OnewayChannel* channel);
    void onAccepted(std::unique_ptr<Connection> connection);
    void onHello(std::unique_ptr<Connection> connection, ConnectionKind kind, uint64_t chain);

    // Lets references go on a pool thread when there is one: dropping the last one may run an
    // object's destructor, which must not run on the control thread.
    void dropLater(std::vector<sp<IBinder>> refs);

    // ---- call chains ----
    // While a thread waits in `chain`, a Chain connection for it is handed to `waiter`.
    void registerChain(uint64_t chain, const std::shared_ptr<ChainWaiter>& waiter);
    void unregisterChain(uint64_t chain, ChainWaiter* waiter);
    // Hands `job` to the thread of this process that waits in `chain`; false when none does.
    bool handToChain(uint64_t chain, std::function<void()>& job);
    // Signals `waiter` every millisecond until it has taken what it was handed.
    void nudgeUntilTaken(std::shared_ptr<ChainWaiter> waiter);
    // Whether a thread of this process may wait in `chain`: a cheap look before handing.
    bool waitsIn(uint64_t chain);

    void startThreadPool() { mPool.start(); }
    void joinThreadPool() { mPool.join(); }
    void stopThreadPool() { mPool.stop(); }

private:
    Runtime();
    void nudgeLoop();
    void init();
    std::shared_ptr<Link> linkTo(pid_t pid);
    std::shared_ptr<OnewayChannel> onewayTo(pid_t pid);
    sp<IBinder> proxyFor(pid_t pid, uint64_t id);

    struct LocalEntry {
        BBinder* raw;
        wp<BBinder> weak;
        sp<BBinder> strong;
        uint32_t remoteRefs = 0;
    };
    struct ProxyEntry {
        BpBinder* binder;
        RefBase::weakref_type* refs;
    };

    const pid_t mPid;
    const uint64_t mGeneration;
    const std::string mDir;
    bool mOnline = false;
    ControlLoop mControl;
    ThreadPool mPool;

    std::mutex mLocalLock;
    uint64_t mNextId = 1;
    std::unordered_map<uint64_t, LocalEntry> mLocals;
    sp<IBinder> mContextObject;

    std::mutex mProxyLock;
    std::map<std::pair<pid_t, uint64_t>, ProxyEntry> mProxies;

    std::mutex mLinkLock;
    std::unordered_map<pid_t, std::shared_ptr<Link>> mLinks;

    std::mutex mChainLock;
    std::unordered_map<uint64_t, std::shared_ptr<ChainWaiter>> mChains;
    // mChains.size(), read without the lock: a waiter registers before its call goes out, so
    // any call of its chain that comes back finds it counted.
    std::atomic<size_t> mChainCount{0};

    std::mutex mNudgeLock;
    std::condition_variable mNudgeWake;
    std::vector<std::shared_ptr<ChainWaiter>> mNudged;
    bool mNudgerRunning = false;

    std::mutex mOnewayLock;
    std::unordered_map<pid_t, std::shared_ptr<OnewayChannel>> mOneway;
};

}  // namespace internal
}  // namespace android
