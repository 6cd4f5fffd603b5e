/*
 * Keeps what one process needs to exchange binders with others over sockets: numbered local
 * objects, shared proxies for remote ones, and the connections that carry calls and reference
 * counts. An outgoing call goes from transact to a shared oneway channel or to a channel of the
 * calling thread. New connections enter at onAccepted, and onHello gives them to the handler for
 * their kind. A link is used to acquire and release remote objects, and its loss leads through
 * onPeerDied to dead proxies and death notices. Each map has its own lock. A fork begins a new
 * generation, in which the parent's runtime no longer counts.
 */
#include "Runtime.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <log/log.h>

#include "Acceptor.h"
#include "BinderDir.h"
#include "ChainConnection.h"
#include "Connection.h"
#include "Generation.h"
#include "LocalExtras.h"
#include "Links.h"
#include "OnewayChannel.h"
#include "ProxyState.h"
#include "CallChannel.h"
#include "ThreadContext.h"

#undef LOG_TAG
#define LOG_TAG "binder"

namespace android {
namespace internal {

namespace {

constexpr const char* kContextManagerName = "servicemanager";

std::mutex* gInitLock = new std::mutex();
std::atomic<Runtime*> gRuntime{nullptr};

// The socket file of this process, removed when it exits normally (a killed process leaves
// it behind; the next process with its pid replaces it, and connecting to it fails).
char gSocketPath[512];
pid_t gSocketOwner = 0;

// A forked child inherits the path and the exit handler; comparing the owner with getpid() keeps
// its exit from removing the parent's socket.
void removeSocketAtExit() {
    if (gSocketOwner == getpid() && gSocketPath[0] != '\0') unlink(gSocketPath);
}

void resetAfterFork() {
    // The parent's lock may have been held by one of its threads; the child starts afresh and
    // leaves the parent's state where it is (its memory is still referenced from objects the
    // child inherited, which check the generation before touching it).
    gInitLock = new std::mutex();
    gRuntime.store(nullptr);
}

}  // namespace

// A runtime from before a fork carries an older generation and is reported as null. The acquire
// load pairs with the release store in self(), so whoever sees the pointer also sees what init()
// wrote.
Runtime* Runtime::selfIfExists() {
    Runtime* runtime = gRuntime.load(std::memory_order_acquire);
    if (runtime != nullptr && runtime->mGeneration == currentGeneration()) return runtime;
    return nullptr;
}

Runtime* Runtime::self() {
    Runtime* runtime = selfIfExists();
    if (runtime != nullptr) return runtime;
    std::lock_guard<std::mutex> lock(*gInitLock);
    // Another thread may have made the runtime while this one waited for the lock.
    runtime = selfIfExists();
    if (runtime != nullptr) return runtime;
    addForkChildHook(resetAfterFork);
    // Never destroyed: pool and control threads use it until the process is gone.
    runtime = new Runtime();
    // The pointer is published only afterwards, so the path without the lock never meets a
    // half-built runtime. The lock is held meanwhile and is not recursive: nothing that init()
    // runs on this thread may call self().
    runtime->init();
    gRuntime.store(runtime, std::memory_order_release);
    return runtime;
}

Runtime::Runtime()
    : mPid(getpid()), mGeneration(currentGeneration()), mDir(binderDirectory()), mPool(mPid) {}

// An early return leaves the runtime in use but without mOnline, and linkTo then opens no new
// links. The control thread comes first because the acceptor is handed to it; mOnline comes last,
// once others can reach this process.
void Runtime::init() {
    if (!mControl.start()) {
        ALOGE("cannot start the binder control thread");
        return;
    }
    if (!prepareBinderDirectory(mDir)) return;
    const std::string path = socketPathFor(mPid);
    std::unique_ptr<Listener> listener = Listener::listen(path);
    if (!listener) return;
    snprintf(gSocketPath, sizeof(gSocketPath), "%s", path.c_str());
    // A child forked later inherits the registered handler together with a nonzero gSocketOwner,
    // so it replaces the path and owner without registering a second time.
    if (gSocketOwner == 0) atexit(removeSocketAtExit);
    gSocketOwner = mPid;
    mControl.add(std::make_shared<Acceptor>(this, std::move(listener)));
    mOnline = true;
}

std::string Runtime::socketPathFor(pid_t pid) const { return mDir + "/" + std::to_string(pid); }

// ---- local objects ----

uint64_t Runtime::localIdFor(BBinder* binder) {
    // The object's own lock covers both the check and the assignment, so two threads sending it at
    // once agree on one number. It is taken before mLocalLock, and other code that needs both must
    // keep that order.
    LocalExtras* extras = LocalExtras::of(binder);
    std::lock_guard<std::mutex> objectLock(extras->lock);
    // A number from another generation belongs to the parent's table. An object numbered 7 before
    // a fork gets a new number and entry when the child first sends it.
    if (extras->id != 0 && extras->idGeneration == mGeneration) return extras->id;
    std::lock_guard<std::mutex> lock(mLocalLock);
    const uint64_t id = mNextId++;
    LocalEntry entry;
    entry.raw = binder;
    entry.weak = binder;
    mLocals.emplace(id, std::move(entry));
    extras->id = id;
    extras->idGeneration = mGeneration;
    return id;
}

sp<BBinder> Runtime::localById(uint64_t id) {
    std::lock_guard<std::mutex> lock(mLocalLock);
    auto it = mLocals.find(id);
    if (it == mLocals.end()) return nullptr;
    // An entry without remote references holds its object only weakly, so this gives null once the
    // last strong reference is gone.
    return it->second.weak.promote();
}

bool Runtime::acquireLocal(uint64_t id) {
    std::lock_guard<std::mutex> lock(mLocalLock);
    auto it = mLocals.find(id);
    if (it == mLocals.end()) return false;
    sp<BBinder> strong = it->second.weak.promote();
    if (strong == nullptr) return false;
    // Only the step from 0 to 1 stores a strong reference, which then stands for all remote ones:
    // three acquires leave remoteRefs at 3 and one reference held.
    if (it->second.remoteRefs++ == 0) it->second.strong = strong;
    return true;
}

void Runtime::releaseLocal(uint64_t id, uint32_t count) {
    // Declared outside the locked block so the object cannot be destroyed under mLocalLock, which
    // forgetLocal takes too.
    sp<BBinder> last;
    {
        std::lock_guard<std::mutex> lock(mLocalLock);
        auto it = mLocals.find(id);
        if (it == mLocals.end()) return;
        LocalEntry& entry = it->second;
        // The clamp keeps the unsigned count from wrapping: 2 references less a count of 5 end at
        // 0. The entry itself stays, so the number can be acquired again while the object lives.
        entry.remoteRefs -= std::min(entry.remoteRefs, count);
        if (entry.remoteRefs == 0) last = std::move(entry.strong);
    }
    if (last != nullptr) dropLater({last});
}

void Runtime::forgetLocal(BBinder* binder, uint64_t id, uint64_t generation) {
    Runtime* runtime = selfIfExists();
    // An object inherited through a fork carries a number from the parent's table, which may name
    // something else here. This check and the pointer comparison below protect that other entry.
    if (runtime == nullptr || runtime->mGeneration != generation) return;
    std::lock_guard<std::mutex> lock(runtime->mLocalLock);
    auto it = runtime->mLocals.find(id);
    if (it != runtime->mLocals.end() && it->second.raw == binder) runtime->mLocals.erase(it);
}

void Runtime::dropLater(std::vector<sp<IBinder>> refs) {
    if (refs.empty()) return;
    // With a started pool the job empties the shared vector itself, so these references go on the
    // thread that runs it. Otherwise they go with the parameter, on the caller's thread.
    if (mPool.started()) {
        auto held = std::make_shared<std::vector<sp<IBinder>>>(std::move(refs));
        mPool.post([held] { held->clear(); });
    }
}

// ---- remote objects ----

sp<IBinder> Runtime::resolve(const FlatBinder& flat) {
    // An object that returns to its owner becomes the local object again, not a proxy: process 40
    // receiving owner 40 and object 7 looks up 7 in its own table, and gets null if it is not
    // there.
    if (flat.ownerPid == mPid) return localById(flat.objectId);
    return proxyFor(flat.ownerPid, flat.objectId);
}

void Runtime::resolveObjects(const Frame& frame, ParcelAccess::Objects* out) {
    out->clear();
    out->reserve(frame.header.objectCount);
    for (uint32_t i = 0; i < frame.header.objectCount; ++i) {
        uint32_t offset;
        // Copied with memcpy because neither the offsets nor the records need be aligned in the
        // received bytes.
        memcpy(&offset, &frame.offsets[i], sizeof(offset));
        FlatBinder flat;
        memcpy(&flat, frame.data + offset, sizeof(flat));
        out->emplace_back(offset, resolve(flat));
    }
}

sp<IBinder> Runtime::proxyFor(pid_t pid, uint64_t id) {
    sp<BpBinder> proxy;
    bool made = false;
    {
        std::lock_guard<std::mutex> lock(mProxyLock);
        auto it = mProxies.find({pid, id});
        // The map holds no strong reference, so the proxy found may be on its way out.
        // attemptIncStrong succeeds only while it can still be kept; the sp then takes its own
        // reference and the first is given back. On failure a new proxy takes over the entry.
        if (it != mProxies.end() && it->second.refs->attemptIncStrong(this)) {
            proxy = it->second.binder;
            it->second.binder->decStrong(this);
        } else {
            proxy = new BpBinder(std::make_unique<ProxyState>(pid, id, mGeneration));
            mProxies[{pid, id}] = ProxyEntry{proxy.get(), proxy->getWeakRefs()};
            made = true;
        }
    }
    // From here on mProxyLock is free, so a slow owner does not block other lookups. The thread
    // that made the proxy must reach settle() on every path, or those in waitSettled() would never
    // return.
    ProxyState& state = *proxy->mState;
    if (!made) {
        state.waitSettled();
        return proxy;
    }
    std::shared_ptr<Link> link = linkTo(pid);
    const status_t status = link != nullptr ? link->acquire(id) : DEAD_OBJECT;
    state.settle(status == OK, link);
    if (status != OK) {
        // Nothing to wait for: forget it so a later reference is tried afresh.
        std::lock_guard<std::mutex> lock(mProxyLock);
        auto it = mProxies.find({pid, id});
        if (it != mProxies.end() && it->second.binder == proxy.get()) mProxies.erase(it);
    }
    // After a failed acquire this is a proxy already marked dead, not null, so calls through it
    // report DEAD_OBJECT.
    return proxy;
}

sp<IBinder> Runtime::deadProxy() {
    sp<BpBinder> proxy = new BpBinder(std::make_unique<ProxyState>(0, 0, mGeneration));
    // Settled at once, so nobody waits for it, and with nothing acquired there is no reference to
    // give back later.
    proxy->mState->settle(false, nullptr);
    return proxy;
}

void Runtime::proxyReleased(BpBinder* proxy, ProxyState& state) {
    {
        std::lock_guard<std::mutex> lock(mProxyLock);
        auto it = mProxies.find({state.pid, state.id});
        // proxyFor may have put a newer proxy for the same object here while this one was going
        // away, so only a matching pointer is erased.
        if (it != mProxies.end() && it->second.binder == proxy) mProxies.erase(it);
    }
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        if (state.acquired) link = state.link;
        // Cleared under the lock so the reference is given back at most once; the release itself
        // goes out after the lock is dropped.
        state.acquired = false;
    }
    if (link != nullptr && link->alive()) link->release(state.id);
}

std::shared_ptr<Link> Runtime::linkTo(pid_t pid) {
    // Held during the connect too, so threads that need the same process end up sharing one link
    // instead of opening several.
    std::lock_guard<std::mutex> lock(mLinkLock);
    auto it = mLinks.find(pid);
    if (it != mLinks.end() && it->second->alive()) return it->second;
    if (!mOnline) return nullptr;
    std::unique_ptr<Connection> connection =
            Connection::connect(socketPathFor(pid), ConnectionKind::Link);
    // The path only says which process should be listening; the peer's pid says which one is. On a
    // mismatch the connection is dropped and proxyFor treats the owner as dead.
    if (!connection || connection->peer().pid != pid) return nullptr;
    auto link = std::make_shared<Link>(this, std::move(connection), pid);
    mLinks[pid] = link;
    mControl.add(link);
    return link;
}

std::shared_ptr<OnewayChannel> Runtime::onewayTo(pid_t pid) {
    std::lock_guard<std::mutex> lock(mOnewayLock);
    auto it = mOneway.find(pid);
    if (it != mOneway.end() && it->second->alive()) return it->second;
    std::unique_ptr<Connection> connection =
            Connection::connect(socketPathFor(pid), ConnectionKind::Calls);
    if (!connection || connection->peer().pid != pid) return nullptr;
    auto channel = std::make_shared<OnewayChannel>(this, std::move(connection));
    mOneway[pid] = channel;
    mControl.add(channel);
    return channel;
}

status_t Runtime::transact(ProxyState& proxy, uint32_t code, const Parcel& data, Parcel* reply,
                           uint32_t flags) {
    if (data.dataSize() > kMaxTransactionData) return FAILED_TRANSACTION;
    if (!proxy.alive()) return DEAD_OBJECT;
    // A oneway call waits for no reply, so it stays out of the call chains and needs no channel of
    // the calling thread.
    if ((flags & IBinder::FLAG_ONEWAY) != 0) {
        std::shared_ptr<OnewayChannel> channel = onewayTo(proxy.pid);
        if (channel == nullptr) return DEAD_OBJECT;
        return channel->send(proxy.id, code, data, flags);
    }
    ThreadContext* context = ThreadContext::current();
    ChainPath path;
    const uint64_t chain = context->outgoingChain(&path);
    CallChannel* channel = context->channelFor(proxy.pid, chain, path);
    if (channel == nullptr) return DEAD_OBJECT;
    // Entered only once there is a channel, so the return above has nothing to undo. From here
    // leaveChain() must follow whatever the status.
    context->enterChain(chain);
    const status_t status = channel->transact(proxy.id, code, data, reply, flags, chain, path,
                                               context->waiter());
    context->leaveChain();
    return status;
}

// ---- call chains ----

void Runtime::registerChain(uint64_t chain, const std::shared_ptr<ChainWaiter>& waiter) {
    std::lock_guard<std::mutex> lock(mChainLock);
    mChains[chain] = waiter;
    mChainCount.store(mChains.size(), std::memory_order_release);
}

void Runtime::unregisterChain(uint64_t chain, ChainWaiter* waiter) {
    std::lock_guard<std::mutex> lock(mChainLock);
    auto it = mChains.find(chain);
    // A later registerChain for the same chain overwrites the entry, and the earlier waiter must
    // not remove its successor.
    if (it != mChains.end() && it->second.get() == waiter) mChains.erase(it);
    mChainCount.store(mChains.size(), std::memory_order_release);
}

bool Runtime::waitsIn(uint64_t chain) {
    // Answers without the lock when nobody waits. The count is stored under mChainLock after every
    // change to the map, so a change to mChains elsewhere must update it too.
    if (mChainCount.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(mChainLock);
    return mChains.count(chain) != 0;
}

// ---- peers ----

void Runtime::onPeerDied(Link* link) {
    mControl.remove(link);
    const pid_t pid = link->peer();
    {
        std::lock_guard<std::mutex> lock(mLinkLock);
        auto it = mLinks.find(pid);
        if (it != mLinks.end() && it->second.get() == link) mLinks.erase(it);
    }
    std::vector<sp<BpBinder>> dead;
    {
        std::lock_guard<std::mutex> lock(mProxyLock);
        // Keys sort by pid first, so one process's proxies lie together. With keys {7,3}, {9,1},
        // {9,4} and {12,2}, pid 9 starts at {9,1} and stops at {12,2}.
        for (auto it = mProxies.lower_bound({pid, 0}); it != mProxies.end() && it->first.first == pid;) {
            if (it->second.refs->attemptIncStrong(this)) {
                dead.push_back(it->second.binder);
                it->second.binder->decStrong(this);
            }
            // A later process with the same pid gets proxies of its own.
            it = mProxies.erase(it);
        }
    }
    for (const sp<BpBinder>& proxy : dead) {
        // Called after mProxyLock is released, so the two locks are not held together. A proxy
        // that was already dead returns no recipients, so nobody is told twice.
        std::vector<ProxyState::Obituary> tell = proxy->mState->die();
        if (tell.empty()) continue;
        sp<IBinder> who = proxy;
        // The captured strong reference keeps the proxy alive until its recipients have been told;
        // they are held weakly, and one that is gone is skipped.
        mPool.post([who, tell] {
            for (const ProxyState::Obituary& obituary : tell) {
                sp<IBinder::DeathRecipient> recipient = obituary.recipient.promote();
                if (recipient != nullptr) recipient->binderDied(wp<IBinder>(who));
            }
        });
    }
    // The proxies are let go on a pool thread as well: the last one may belong to nobody else.
    std::vector<sp<IBinder>> refs(dead.begin(), dead.end());
    dropLater(std::move(refs));
}

void Runtime::onOnewayChannelClosed(OnewayChannel* channel) {
    mControl.remove(channel);
    std::lock_guard<std::mutex> lock(mOnewayLock);
    for (auto it = mOneway.begin(); it != mOneway.end(); ++it) {
        // Matched by pointer because onewayTo may already have stored a new channel for the same
        // process, which has to stay.
        if (it->second.get() == channel) {
            mOneway.erase(it);
            break;
        }
    }
}

void Runtime::onAccepted(std::unique_ptr<Connection> connection) {
    mControl.add(std::make_shared<PendingConnection>(this, std::move(connection)));
}

void Runtime::onHello(std::unique_ptr<Connection> connection, ConnectionKind kind,
                      uint64_t chain) {
    if (kind == ConnectionKind::Link) {
        mControl.add(std::make_shared<AcceptedLink>(this, std::move(connection)));
        return;
    }
    if (kind == ConnectionKind::Chain) {
        // Every call on it names its own chain; the one in the Hello is the first call's.
        (void)chain;
        mControl.add(std::make_shared<ChainConnection>(this, std::move(connection)));
        return;
    }
    // Whatever is neither a link nor a chain connection, such as one opened by onewayTo, is served
    // by the pool rather than the control thread.
    mPool.serve(std::move(connection));
}

bool Runtime::handToChain(uint64_t chain, std::function<void()>& job) {
    std::shared_ptr<ChainWaiter> waiter;
    {
        std::lock_guard<std::mutex> lock(mChainLock);
        auto it = mChains.find(chain);
        if (it == mChains.end()) return false;
        // The copied shared_ptr keeps the waiter alive after the lock is dropped, even if
        // unregisterChain removes it meanwhile.
        waiter = it->second;
    }
    if (!waiter->hand(job)) return false;
    // Signalled at once from here; a signal that came just before the waiter began to wait is
    // lost, so the nudger signals again until the work is taken.
    waiter->nudge();
    nudgeUntilTaken(std::move(waiter));
    return true;
}

void Runtime::nudgeUntilTaken(std::shared_ptr<ChainWaiter> waiter) {
    std::lock_guard<std::mutex> lock(mNudgeLock);
    mNudged.push_back(std::move(waiter));
    // The flag is never cleared: the one thread runs for good and sleeps while the list is empty.
    if (mNudgerRunning) {
        mNudgeWake.notify_one();
        return;
    }
    mNudgerRunning = true;
    // One thread for the process's nudging, made the first time a chain is handed work: the
    // thread that read the call must not wait for it to be taken.
    std::thread([this] { nudgeLoop(); }).detach();
}

void Runtime::nudgeLoop() {
    const struct timespec pause = {0, 1000 * 1000};
    std::unique_lock<std::mutex> lock(mNudgeLock);
    for (;;) {
        mNudgeWake.wait(lock, [this] { return !mNudged.empty(); });
        lock.unlock();
        // Waits 1 ms (1,000,000 ns) between rounds, without the lock so that more waiters can be
        // queued. The swap below takes the whole list; those whose nudge() returns true go back
        // for another round, the others drop out.
        nanosleep(&pause, nullptr);
        lock.lock();
        std::vector<std::shared_ptr<ChainWaiter>> round;
        round.swap(mNudged);
        lock.unlock();
        std::vector<std::shared_ptr<ChainWaiter>> again;
        for (std::shared_ptr<ChainWaiter>& waiter : round) {
            if (waiter->nudge()) again.push_back(std::move(waiter));
        }
        lock.lock();
        for (std::shared_ptr<ChainWaiter>& waiter : again) mNudged.push_back(std::move(waiter));
    }
}

// ---- the service manager ----

bool Runtime::becomeContextManager(const sp<IBinder>& object) {
    // Null or a proxy is refused: the root object has to live in this process.
    BBinder* local = object != nullptr ? object->localBinder() : nullptr;
    if (local == nullptr || !mOnline) return false;
    std::unique_ptr<Listener> listener = Listener::listen(mDir + "/" + kContextManagerName);
    if (!listener) return false;
    {
        std::lock_guard<std::mutex> lock(mLocalLock);
        LocalEntry entry;
        entry.raw = local;
        entry.weak = local;
        // The root object lives as long as the process.
        entry.strong = local;
        // This reference belongs to no remote process. Two acquires from outside make it 3 and
        // their releases bring it back to 1, so releaseLocal does not let the object go.
        entry.remoteRefs = 1;
        mLocals[0] = std::move(entry);
        mContextObject = object;
    }
    // Added only after entry 0 is in place, so a connection accepted here finds the object.
    mControl.add(std::make_shared<Acceptor>(this, std::move(listener)));
    return true;
}

sp<IBinder> Runtime::contextObject(bool wait) {
    {
        std::lock_guard<std::mutex> lock(mLocalLock);
        if (mContextObject != nullptr) return mContextObject;
    }
    if (!mOnline) return nullptr;
    const std::string path = mDir + "/" + kContextManagerName;
    const struct timespec pause = {0, 20 * 1000 * 1000};
    for (int attempt = 0;; ++attempt) {
        Credentials owner;
        if (Connection::probe(path, &owner)) {
            // The root is always number 0, so the pid of the process behind the socket is enough
            // to name it without having received it in a parcel.
            sp<IBinder> object = resolve(FlatBinder{kFlatBinderType, owner.pid, 0});
            // An unreachable owner gives a dead proxy rather than null, so both are checked before
            // trying again.
            if (object != nullptr && object->isBinderAlive()) return object;
        }
        // Without `wait` one try decides. With it, 250 pauses of 20 ms give the manager about 5
        // seconds to appear, besides the time the probes take.
        if (!wait || attempt >= 250) return nullptr;
        nanosleep(&pause, nullptr);
    }
}

}  // namespace internal
}  // namespace android
