#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include <binder/Binder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>

namespace kiro {
namespace testing {

// The calls of the service the cross-process tests run in child processes.
enum TestCode : uint32_t {
    // Replies with the request, bytes and binder objects alike.
    kEcho = android::IBinder::FIRST_CALL_TRANSACTION,
    // One-way: int32 sender, int32 sequence number; recorded in arrival order.
    kRecord,
    // int32 n: waits until n calls were recorded, then replies int32 n, n (sender, sequence)
    // pairs and the largest number of one-way calls that ever ran at once.
    kRecorded,
    // binder callback, int32 depth: calls the callback's kPingBack(depth) and replies with its
    // answer plus one.
    kCallBack,
    // Replies with the calling pid and uid.
    kWhoCalls,
    // binder: keeps it, until kDrop.
    kHold,
    kDrop,
    // Replies with one new object of this process, written twice.
    kMakeObject,
    // Replies with the service's one long-lived object.
    kSingleton,
    // Replies with how many objects made by kMakeObject are still alive here.
    kLiveObjects,
    // binder: calls its kWhoCalls and replies with the pid it saw (nothing when one-way).
    kAskOther,
    // binder via, binder callback, int32 depth: calls via's kCallBack(callback, depth) and
    // replies with its answer plus one.
    kCallBackVia,
    // int32 x, int32 ms: stays busy for ms milliseconds, then replies 2x+1.
    kBusy,
    // Replies with the largest number of kBusy calls that ever ran at once.
    kMostBusy,
    // int32 n, n binders[, byte vector cargo]: with n = 0 replies int32 1000 and the serving
    // thread's id (BAD_VALUE unless byte i of the cargo is i % 251); otherwise calls the first
    // binder's kChain with the other n - 1 and the cargo, and replies with its answer plus
    // one, the thread id it gave, and the serving thread's own id.
    kChain,
};

// Codes of the callback objects the tests pass to the service.
enum CallbackCode : uint32_t {
    // int32 depth: replies int32 with depth plus the calling pid check (see IpcTest).
    kPingBack = android::IBinder::FIRST_CALL_TRANSACTION,
};

// Counts its instances in this process, so a test can see when an object is really gone.
class TrackedObject : public android::BBinder {
public:
    TrackedObject() { ++sAlive; }
    ~TrackedObject() override { --sAlive; }
    static std::atomic<int> sAlive;
};

// Registers the test service under `name` and serves it; `joinPool` makes the main thread
// join the pool rather than start one. With `maxThreads`, the pool is limited to that many
// threads and the main thread does not join it. Returns only if registration fails.
int runTestService(const std::string& name, bool joinPool = false, int delayPoolMs = 0,
                   int maxThreads = 0);

// The service `name` from the sandbox's service manager, or null.
android::sp<android::IBinder> findService(const std::string& name);

}  // namespace testing
}  // namespace kiro
