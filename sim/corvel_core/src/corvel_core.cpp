// A simulated pairing core: it keeps the clients it was given, counts its passes and writes
// every call to an optional journal, so tests can see from outside what the daemon asked of it.

#include "corvel_core.h"
#include "corvel_core_sim.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The array is indexed by the id itself. Slot 0 is never handed out, which leaves 0 free to mean
// "no id" in nextId and in the search.
constexpr int kMaxClients = 100;  // ids 1 to 99

// The whole state of the core. Every access goes through lock, which is not recursive, so the
// wake-up callback is called only after it is released.
struct Core {
    std::mutex lock;
    std::condition_variable processed;
    // Null until an init succeeds, and again after a reset.
    corvelCore_eventPostCallback_t post = nullptr;
    bool initialized = false;
    // The thread that started the core: the only one its passes may run on.
    std::thread::id host;
    // The ipc client id for each core id; 0 marks a free slot.
    uint32_t clients[kMaxClients] = {};
    int32_t initResult = 0;
    int32_t registerResult = 0;
    int32_t processResult = 0;
    // Used up by the next register that gets as far as choosing an id.
    uint8_t nextId = 0;
    bool wakeOnClientChange = true;
    uint32_t processCount = 0;
    uint32_t registerCount = 0;
    uint32_t deregisterCount = 0;
    // Stays -1 when no path is set or the file cannot be opened, which turns journaling off.
    int journal = -1;

    // Touches only what the environment sets, so the fields must hold their defaults beforehand.
    // Text that is not a number counts as 0.
    void configureFromEnvironment() {
        if (const char* result = std::getenv("CORVEL_CORE_SIM_INIT_RESULT")) {
            initResult = static_cast<int32_t>(std::strtol(result, nullptr, 10));
        }
        if (const char* path = std::getenv("CORVEL_CORE_SIM_JOURNAL")) {
            journal = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        }
    }
};

// Never destroyed: the daemon's binder threads may still call in while the process exits.
Core& core() {
    // C++ runs this initializer once even when several threads arrive together.
    static Core* c = [] {
        Core* made = new Core;
        made->configureFromEnvironment();
        return made;
    }();
    return *c;
}

// One write per line, so lines from several threads never interleave.
void journal(Core& c, const std::string& line) {
    // Callers hold c.lock, which also keeps corvelCoreSim_reset from closing the descriptor during
    // the write.
    if (c.journal < 0) return;
    const std::string text = line + "\n";
    ssize_t written = write(c.journal, text.data(), text.size());
    (void)written;
}

// Call without c.lock held: the callback may enter the core again, and locking twice on one thread
// would deadlock. A null post means no wake-up is wanted.
void wake(corvelCore_eventPostCallback_t post) {
    if (post != nullptr) post(nullptr);
}

}  // namespace

extern "C" {

corvelOsal_status_t corvelCore_init(corvelCore_eventPostCallback_t event_post_cb) {
    Core& c = core();
    std::lock_guard<std::mutex> guard(c.lock);
    // Written before the checks, so refused calls show up in the journal too.
    journal(c, "init");
    if (c.initialized) return CORVEL_OSAL_ERR_ALREADY_INITIALIZED;
    // The core cannot ask for a pass without the callback: a host that gives none would never
    // be woken.
    if (event_post_cb == nullptr) return CORVEL_OSAL_ERR_NULL_POINTER;
    // Leaves the core uninitialized, so a later init can still succeed once the result is set back
    // to 0.
    if (c.initResult != 0) return c.initResult;
    c.post = event_post_cb;
    c.initialized = true;
    // corvelCore_process compares against this thread, so init has to be called on the thread that
    // will run the passes.
    c.host = std::this_thread::get_id();
    return CORVEL_OSAL_OK;
}

// Refusals come first and change nothing but the journal. Then an id is chosen, the client stored
// and the call counted under the lock, and the wake-up follows outside it.
corvelOsal_status_t corvelCore_register(uint8_t* core_client_id, uint32_t ipc_client_id,
                                        corvelCore_clientCallback_t client_cb) {
    Core& c = core();
    corvelCore_eventPostCallback_t post = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // The core hands each client's messages to its callback, so it takes no client
        // without one, and none before it was started.
        corvelOsal_status_t refused = CORVEL_OSAL_OK;
        if (!c.initialized) {
            refused = CORVEL_OSAL_ERR_NOT_INITIALIZED;
        } else if (core_client_id == nullptr || client_cb == nullptr) {
            refused = CORVEL_OSAL_ERR_NULL_POINTER;
        }
        if (refused != CORVEL_OSAL_OK) {
            journal(c, "register-failed " + std::to_string(refused));
            return refused;
        }
        // Tested before nextId is taken, so a forced id survives a register that is made to fail.
        if (c.registerResult != 0) {
            journal(c, "register-failed " + std::to_string(c.registerResult));
            return c.registerResult;
        }
        // A forced id skips the search and replaces whoever holds that slot. With 1 and 3 taken,
        // the search gives 2, while a nextId of 3 gives 3 again.
        int id = c.nextId;
        c.nextId = 0;
        for (int candidate = 1; id == 0 && candidate < kMaxClients; ++candidate) {
            if (c.clients[candidate] == 0) id = candidate;
        }
        // Reached when all 99 ids are taken.
        if (id == 0) {
            journal(c, "register-failed " + std::to_string(CORVEL_OSAL_ERR_NO_RESOURCES));
            return CORVEL_OSAL_ERR_NO_RESOURCES;
        }
        c.clients[id] = ipc_client_id;
        ++c.registerCount;
        *core_client_id = static_cast<uint8_t>(id);
        journal(c, "register " + std::to_string(id) + " " + std::to_string(ipc_client_id));
        // Only copied here; the call waits until the lock is released.
        if (c.wakeOnClientChange) post = c.post;
    }
    wake(post);
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelCore_deregister(uint8_t core_client_id) {
    Core& c = core();
    corvelCore_eventPostCallback_t post = nullptr;
    corvelOsal_status_t status = CORVEL_OSAL_OK;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.initialized) {
            // The range is tested before the array is indexed, as a uint8_t can reach 255 while
            // the last slot is 99. An id that was already released also gives "not found".
            status = CORVEL_OSAL_ERR_NOT_INITIALIZED;
        } else if (core_client_id == 0 || core_client_id >= kMaxClients ||
            c.clients[core_client_id] == 0) {
            status = CORVEL_OSAL_ERR_NOT_FOUND;
        } else {
            // The slot is free at once, so the next register may hand out the same id.
            c.clients[core_client_id] = 0;
            ++c.deregisterCount;
            if (c.wakeOnClientChange) post = c.post;
        }
        // Failed calls are journaled as well, with their status; only successful ones are counted
        // and wake the host.
        journal(c, "deregister " + std::to_string(core_client_id) + " " + std::to_string(status));
    }
    wake(post);
    return status;
}

corvelOsal_status_t corvelCore_process(void) {
    Core& c = core();
    corvelOsal_status_t status;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        // A pass belongs to the host's main thread; one run anywhere else (a binder thread, the
        // thread that asked for it) is refused and not counted.
        if (!c.initialized) {
            journal(c, "process-refused " + std::to_string(CORVEL_OSAL_ERR_NOT_INITIALIZED));
            return CORVEL_OSAL_ERR_NOT_INITIALIZED;
        }
        if (std::this_thread::get_id() != c.host) {
            journal(c, "process-refused " + std::to_string(CORVEL_OSAL_ERR_PERMISSION));
            return CORVEL_OSAL_ERR_PERMISSION;
        }
        // Counted before the result is looked at, so a pass set to fail still counts and still
        // wakes the waiters.
        ++c.processCount;
        journal(c, "process " + std::to_string(c.processCount));
        status = c.processResult;
    }
    // Waiters check processCount again under the lock, so notifying after its release loses
    // nothing.
    c.processed.notify_all();
    return status;
}

// Resets the fields one by one and keeps the object, since other threads may be using its lock and
// condition variable.
void corvelCoreSim_reset(void) {
    Core& c = core();
    std::lock_guard<std::mutex> guard(c.lock);
    // Must happen before the descriptor is overwritten, or it would stay open for the life of the
    // process.
    if (c.journal >= 0) close(c.journal);
    c.post = nullptr;
    c.initialized = false;
    c.host = std::thread::id();
    for (uint32_t& client : c.clients) client = 0;
    c.initResult = c.registerResult = c.processResult = 0;
    c.nextId = 0;
    c.wakeOnClientChange = true;
    c.processCount = c.registerCount = c.deregisterCount = 0;
    c.journal = -1;
    // Last, so that values from the environment win over the defaults just restored.
    c.configureFromEnvironment();
}

void corvelCoreSim_setInitResult(int32_t status) {
    std::lock_guard<std::mutex> guard(core().lock);
    core().initResult = status;
}

// Applies only to calls that pass the checks for init and null pointers, and lasts until it is
// changed.
void corvelCoreSim_setRegisterResult(int32_t status) {
    std::lock_guard<std::mutex> guard(core().lock);
    core().registerResult = status;
}

// Refused passes return their own error instead of this value.
void corvelCoreSim_setProcessResult(int32_t status) {
    std::lock_guard<std::mutex> guard(core().lock);
    core().processResult = status;
}

void corvelCoreSim_setNextCoreClientId(uint8_t core_client_id) {
    std::lock_guard<std::mutex> guard(core().lock);
    // 100 to 255 lie outside the client array and turn into 0, the lowest free id.
    core().nextId = core_client_id < kMaxClients ? core_client_id : 0;
}

void corvelCoreSim_setWakeOnClientChange(int enabled) {
    std::lock_guard<std::mutex> guard(core().lock);
    core().wakeOnClientChange = enabled != 0;
}

int32_t corvelCoreSim_postWakeups(uint32_t count) {
    corvelCore_eventPostCallback_t post;
    {
        std::lock_guard<std::mutex> guard(core().lock);
        // Copied under the lock and called without it, because the callback may call back into the
        // core.
        post = core().post;
    }
    if (post == nullptr) return CORVEL_OSAL_ERR_NOT_INITIALIZED;
    for (uint32_t i = 0; i < count; ++i) post(nullptr);
    return CORVEL_OSAL_OK;
}

uint32_t corvelCoreSim_processCount(void) {
    std::lock_guard<std::mutex> guard(core().lock);
    return core().processCount;
}

// count is a total since the last reset, not a number of further passes: to wait for one more, ask
// for corvelCoreSim_processCount() + 1. The condition is tested before waiting, so a total already
// reached returns 1 at once.
int corvelCoreSim_waitForProcessCount(uint32_t count, uint32_t timeout_ms) {
    Core& c = core();
    std::unique_lock<std::mutex> guard(c.lock);
    return c.processed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                [&] { return c.processCount >= count; })
                   ? 1
                   : 0;
}

// Counts only registers that succeeded.
uint32_t corvelCoreSim_registerCount(void) {
    std::lock_guard<std::mutex> guard(core().lock);
    return core().registerCount;
}

uint32_t corvelCoreSim_deregisterCount(void) {
    std::lock_guard<std::mutex> guard(core().lock);
    return core().deregisterCount;
}

uint32_t corvelCoreSim_clientOf(uint8_t core_client_id) {
    std::lock_guard<std::mutex> guard(core().lock);
    // Ids of 100 and above answer 0, like a free slot, without touching the array.
    return core_client_id < kMaxClients ? core().clients[core_client_id] : 0;
}

}  // extern "C"
