#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <binder/IBinder.h>

#include "LocalExtras.h"

namespace android {
namespace internal {

class Link;

// Everything a proxy knows about the remote object behind it.
struct ProxyState {
    ProxyState(pid_t ownerPid, uint64_t objectId, uint64_t gen)
        : pid(ownerPid), id(objectId), generation(gen) {}

    struct Obituary {
        wp<IBinder::DeathRecipient> recipient;
        void* cookie;
        uint32_t flags;
    };

    enum class Phase { Acquiring, Alive, Dead };

    const pid_t pid;
    const uint64_t id;
    const uint64_t generation;

    std::mutex lock;
    std::condition_variable settled;
    Phase phase = Phase::Acquiring;
    // Whether phase is Dead, readable without the lock: every call through the proxy asks.
    std::atomic<bool> dead{false};
    // A reference is held at the owner and must be given back when the proxy goes.
    bool acquired = false;
    std::shared_ptr<Link> link;
    std::vector<Obituary> obituaries;

    std::mutex descriptorLock;
    String16 descriptor;
    bool descriptorKnown = false;

    std::mutex objectsLock;
    ObjectManager objects;

    bool alive() const { return !dead.load(std::memory_order_acquire); }

    // Called once by the thread that made the proxy, when the owner answered.
    void settle(bool ok, std::shared_ptr<Link> ownerLink) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (ok && phase == Phase::Acquiring) {
                phase = Phase::Alive;
                acquired = true;
                link = std::move(ownerLink);
            } else {
                phase = Phase::Dead;
                dead.store(true, std::memory_order_release);
            }
        }
        settled.notify_all();
    }

    // Other threads that find the proxy while it is being made wait for its reference, so no
    // one hands it on before the owner counted it.
    void waitSettled() {
        std::unique_lock<std::mutex> guard(lock);
        settled.wait(guard, [this] { return phase != Phase::Acquiring; });
    }

    // Marks the proxy dead; the recipients to tell, once (empty when it was dead already).
    std::vector<Obituary> die() {
        std::vector<Obituary> tell;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (phase == Phase::Dead) return tell;
            phase = Phase::Dead;
            dead.store(true, std::memory_order_release);
            tell.swap(obituaries);
        }
        settled.notify_all();
        return tell;
    }
};

}  // namespace internal
}  // namespace android
