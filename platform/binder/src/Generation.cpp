#include "Generation.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace android {
namespace internal {

namespace {

std::atomic<uint64_t> gGeneration{1};
// Held across fork so the child inherits a registry no other thread was changing.
std::mutex gFdLock;
// Leaked on purpose: binder threads may still close sockets while the process exits.
std::unordered_set<int>* gFds = new std::unordered_set<int>();
constexpr int kMaxHooks = 8;
std::atomic<void (*)()> gChildHooks[kMaxHooks];

void prepareFork() { gFdLock.lock(); }
void parentAfterFork() { gFdLock.unlock(); }

void childAfterFork() {
    for (int fd : *gFds) close(fd);
    gFds->clear();
    gGeneration.fetch_add(1);
    gFdLock.unlock();
    for (auto& hook : gChildHooks) {
        void (*reset)() = hook.load();
        if (reset != nullptr) reset();
    }
}

void installOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(prepareFork, parentAfterFork, childAfterFork); });
}

}  // namespace

uint64_t currentGeneration() { return gGeneration.load(std::memory_order_acquire); }

int registerFd(int fd) {
    if (fd < 0) return fd;
    installOnce();
    std::lock_guard<std::mutex> lock(gFdLock);
    gFds->insert(fd);
    return fd;
}

void closeRegisteredFd(int fd, uint64_t generation) {
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(gFdLock);
    if (generation != gGeneration.load()) return;
    gFds->erase(fd);
    close(fd);
}

void addForkChildHook(void (*reset)()) {
    installOnce();
    for (auto& hook : gChildHooks) {
        void (*expected)() = nullptr;
        if (hook.load() == reset || hook.compare_exchange_strong(expected, reset)) return;
    }
}

}  // namespace internal
}  // namespace android
