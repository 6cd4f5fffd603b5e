// Work a served call leaves for after its reply: it runs on the serving thread, in order, once
// the caller already has its answer.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_host/AfterReply.h>
#include <binder_testing/BinderSandbox.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StatusMatchers.h"

namespace kiro {
namespace testing {
namespace {

using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;

constexpr uint32_t kLeaveWork = 1;  // leaves two pieces of work, the first waiting for kRelease
constexpr uint32_t kRelease = 2;
constexpr uint32_t kReport = 3;  // what the work saw, once it is done
constexpr auto kPatience = std::chrono::seconds(10);

// The work waits for a release that only a caller holding the reply can send: work run before
// the reply would wait in vain and say so.
class WorkLeaver : public android::BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        switch (code) {
            case kLeaveWork: {
                const pid_t server = gettid();
                android::host::afterReply([this, server] {
                    std::unique_lock<std::mutex> guard(mLock);
                    mSawRelease = mChanged.wait_for(guard, kPatience, [this] { return mReleased; });
                    mOrder.push_back(gettid() == server ? 1 : -1);
                });
                android::host::afterReply([this] {
                    std::lock_guard<std::mutex> guard(mLock);
                    mOrder.push_back(2);
                    mChanged.notify_all();
                });
                return reply->writeInt32(1);
            }
            case kRelease: {
                std::lock_guard<std::mutex> guard(mLock);
                mReleased = true;
                mChanged.notify_all();
                return OK;
            }
            case kReport: {
                std::unique_lock<std::mutex> guard(mLock);
                mChanged.wait_for(guard, kPatience, [this] { return mOrder.size() == 2; });
                reply->writeInt32(mSawRelease ? 1 : 0);
                return reply->writeInt32Vector(mOrder);
            }
            default: return BBinder::onTransact(code, data, reply, flags);
        }
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mReleased = false;
    bool mSawRelease = false;
    std::vector<int32_t> mOrder;
};

int serveWorkLeaver() {
    if (android::defaultServiceManager()->addService(android::String16("kiro.after"),
                                                     new WorkLeaver()) != OK) {
        return 3;
    }
    android::ProcessState::self()->startThreadPool();
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

TEST(BinderAfterReply, WorkRunsOnTheServingThreadInOrderOnceTheReplyIsSent) {
    BinderSandbox sandbox;
    ChildProcess service(serveWorkLeaver);
    sp<IBinder> binder = android::defaultServiceManager()->getService(android::String16("kiro.after"));
    ASSERT_NE(binder, nullptr);

    Parcel data;
    Parcel reply;
    ASSERT_THAT(binder->transact(kLeaveWork, data, &reply), IsOk());
    // This thread's connection stays with the serving thread until the work is done, so the
    // release goes out on another thread's.
    std::thread releaser([&] {
        Parcel none;
        Parcel ignored;
        EXPECT_THAT(binder->transact(kRelease, none, &ignored), IsOk());
    });
    releaser.join();

    Parcel report;
    ASSERT_THAT(binder->transact(kReport, data, &report), IsOk());
    EXPECT_EQ(report.readInt32(), 1) << "the work ran before the caller had its reply";
    std::vector<int32_t> order;
    ASSERT_THAT(report.readInt32Vector(&order), IsOk());
    EXPECT_THAT(order, ::testing::ElementsAre(1, 2));
}

TEST(BinderAfterReply, ThreadServingNoCallRunsWorkAtOnce) {
    bool ran = false;
    android::host::afterReply([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace testing
}  // namespace kiro
