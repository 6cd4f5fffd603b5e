/*
 * Runs a binder service whose calls let a test in another process observe ordering, concurrency,
 * object lifetime and nested calls. runTestService registers one TestService and then gives
 * threads to the binder pool, while findService is the client's way to it. Requests arrive in
 * onTransact, possibly on several threads at once, so the recorded calls, the maxima and the held
 * binder are guarded by one mutex, and the running counts are atomics. Nested calls go out without
 * that mutex held, which lets them come back into the same service.
 */
#include "TestService.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

namespace kiro {
namespace testing {

using android::IBinder;
using android::BAD_VALUE;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;

std::atomic<int> TrackedObject::sAlive{0};

namespace {

class TestService : public android::BBinder {
public:
    TestService() : mSingleton(new android::BBinder()) {}

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags) override {
        switch (code) {
            case kEcho:
                return reply->appendFrom(&data, 0, data.dataSize());
            case kRecord: {
                // Counted before the parcel is read and released only after the entry is stored,
                // so two overlapping handlers would see 2 here and raise mMostAtOnce.
                const int running = ++mRunning;
                int32_t sender = data.readInt32();
                int32_t sequence = data.readInt32();
                {
                    std::lock_guard<std::mutex> lock(mLock);
                    mMostAtOnce = std::max(mMostAtOnce, running);
                    mRecorded.emplace_back(sender, sequence);
                }
                --mRunning;
                // Notified after the lock is released, so a woken kRecorded call does not
                // immediately block on mLock.
                mChanged.notify_all();
                return OK;
            }
            case kRecorded: {
                const int32_t want = data.readInt32();
                std::unique_lock<std::mutex> lock(mLock);
                // The wait gives up after 20 seconds and still replies with what has arrived. The
                // count written first may therefore be below the number asked for, and the reader
                // must use it to know how many pairs follow.
                mChanged.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return static_cast<int32_t>(mRecorded.size()) >= want; });
                reply->writeInt32(static_cast<int32_t>(mRecorded.size()));
                for (const auto& [sender, sequence] : mRecorded) {
                    reply->writeInt32(sender);
                    reply->writeInt32(sequence);
                }
                return reply->writeInt32(mMostAtOnce);
            }
            case kCallBack: {
                sp<IBinder> callback;
                status_t status = data.readStrongBinder(&callback);
                if (status != OK) return status;
                Parcel request;
                Parcel answer;
                // Parcel reads are sequential, so the depth can only be read after the binder in
                // front of it.
                request.writeInt32(data.readInt32());
                status = callback->transact(kPingBack, request, &answer);
                if (status != OK) return status;
                // The added one proves the answer passed through this process: a callback answer
                // of 7 reaches the caller as 8.
                return reply->writeInt32(answer.readInt32() + 1);
            }
            case kWhoCalls:
                reply->writeInt32(android::IPCThreadState::self()->getCallingPid());
                return reply->writeInt32(
                        static_cast<int32_t>(android::IPCThreadState::self()->getCallingUid()));
            case kHold: {
                std::lock_guard<std::mutex> lock(mLock);
                return data.readStrongBinder(&mHeld);
            }
            case kDrop: {
                // Declared before the lock so that it is destroyed after it. If this was the last
                // reference, the object is released with mLock already free.
                sp<IBinder> held;
                std::lock_guard<std::mutex> lock(mLock);
                held = mHeld;
                mHeld.clear();
                return OK;
            }
            case kMakeObject: {
                // The local reference ends on return, so from then on the object lives only
                // through the references taken for the reply. Both writes name the same object,
                // and sAlive rises by one, not two.
                sp<IBinder> object = new TrackedObject();
                reply->writeStrongBinder(object);
                return reply->writeStrongBinder(object);
            }
            case kSingleton:
                return reply->writeStrongBinder(mSingleton);
            case kLiveObjects:
                return reply->writeInt32(TrackedObject::sAlive.load());
            case kAskOther: {
                sp<IBinder> other;
                status_t status = data.readStrongBinder(&other);
                if (status != OK) return status;
                Parcel request;
                Parcel answer;
                status = other->transact(kWhoCalls, request, &answer);
                // A one-way call has no reply parcel, so the nested call is still made but its
                // result is dropped.
                if (status != OK || reply == nullptr) return status;
                // Only the first integer, the pid, is used. It is the pid of this process as the
                // other service saw it, not that of the original caller.
                return reply->writeInt32(answer.readInt32());
            }
            case kCallBackVia: {
                sp<IBinder> via;
                sp<IBinder> callback;
                status_t status = data.readStrongBinder(&via);
                if (status == OK) status = data.readStrongBinder(&callback);
                if (status != OK) return status;
                Parcel request;
                Parcel answer;
                request.writeStrongBinder(callback);
                request.writeInt32(data.readInt32());
                status = via->transact(kCallBack, request, &answer);
                if (status != OK) return status;
                // Each hop adds one: if the callback answers 5, via replies 6 and this call
                // replies 7.
                return reply->writeInt32(answer.readInt32() + 1);
            }
            case kBusy: {
                const int32_t x = data.readInt32();
                const int32_t ms = data.readInt32();
                const int busy = ++mBusy;
                {
                    std::lock_guard<std::mutex> lock(mLock);
                    // The maximum is kept under the lock because comparing and storing must happen
                    // as one step, which the atomic counter alone does not give.
                    mMostBusy = std::max(mMostBusy, busy);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                --mBusy;
                return reply->writeInt32(2 * x + 1);
            }
            case kChain: {
                const int32_t n = data.readInt32();
                const auto self = static_cast<int32_t>(syscall(SYS_gettid));
                // Clamping keeps a negative n from turning into a huge size; it is then handled
                // like n = 0.
                std::vector<sp<IBinder>> hops(static_cast<size_t>(std::max(n, 0)));
                for (sp<IBinder>& hop : hops) {
                    status_t status = data.readStrongBinder(&hop);
                    if (status != OK) return status;
                }
                std::vector<uint8_t> cargo;
                if (data.dataAvail() > 0 && data.readByteVector(&cargo) != OK) return BAD_VALUE;
                if (n <= 0) {
                    for (size_t i = 0; i < cargo.size(); ++i) {
                        // The pattern restarts every 251 bytes, so byte 250 is 250 and byte 251 is
                        // 0.
                        if (cargo[i] != static_cast<uint8_t>(i % 251)) return BAD_VALUE;
                    }
                    reply->writeInt32(1000);
                    return reply->writeInt32(self);
                }
                Parcel request;
                Parcel answer;
                request.writeInt32(n - 1);
                // Skips hops[0], the one being called, so exactly the n - 1 binders announced
                // above follow.
                for (size_t i = 1; i < hops.size(); ++i) request.writeStrongBinder(hops[i]);
                if (!cargo.empty()) request.writeByteVector(cargo);
                status_t status = hops[0]->transact(kChain, request, &answer);
                if (status != OK) return status;
                // With n = 2 the last hop replies 1000, the middle one 1001 and this one 1002.
                reply->writeInt32(answer.readInt32() + 1);
                // The second integer of an answer is the last hop's thread id, handed back
                // unchanged along the chain. A middle hop's own id comes third and is not read
                // here.
                reply->writeInt32(answer.readInt32());
                return reply->writeInt32(self);
            }
            case kMostBusy: {
                std::lock_guard<std::mutex> lock(mLock);
                return reply->writeInt32(mMostBusy);
            }
            default:
                return BBinder::onTransact(code, data, reply, flags);
        }
    }

private:
    // Created once and const, so it is read without mLock and each kSingleton reply refers to the
    // same object.
    const sp<IBinder> mSingleton;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::pair<int32_t, int32_t>> mRecorded;
    std::atomic<int> mRunning{0};
    int mMostAtOnce = 0;
    std::atomic<int> mBusy{0};
    int mMostBusy = 0;
    sp<IBinder> mHeld;
};

}  // namespace

int runTestService(const std::string& name, bool joinPool, int delayPoolMs, int maxThreads) {
    sp<IBinder> service = new TestService();
    if (android::defaultServiceManager()->addService(android::String16(name.c_str()), service) !=
        OK) {
        return 3;
    }
    // The service is already registered here, so during the delay clients can find it before this
    // function has given any thread to the pool.
    if (delayPoolMs > 0) usleep(static_cast<useconds_t>(delayPoolMs) * 1000);
    if (maxThreads > 0) {
        // The limit is set before the pool starts, so it already holds when threads are first
        // requested.
        android::ProcessState::self()->setThreadPoolMaxThreadCount(static_cast<size_t>(maxThreads));
        android::ProcessState::self()->startThreadPool();
        // pause returns after a handled signal, hence the loop. It keeps the process alive without
        // adding this thread to the pool.
        for (;;) pause();
    }
    // The main thread joins in both cases; without joinPool a pool is started first as well.
    if (!joinPool) android::ProcessState::self()->startThreadPool();
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

sp<IBinder> findService(const std::string& name) {
    return android::defaultServiceManager()->getService(android::String16(name.c_str()));
}

}  // namespace testing
}  // namespace kiro
