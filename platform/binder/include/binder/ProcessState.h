#pragma once

#include <stddef.h>

#include <binder/IBinder.h>
#include <utils/RefBase.h>
#include <utils/String8.h>

namespace android {

// The process's binder state: its socket, the objects it shares and the proxies it holds.
// A child forked from a process that used binder gets a fresh one on first use.
class ProcessState : public virtual RefBase {
public:
    static sp<ProcessState> self();
    // Null when binder was not used yet in this process.
    static sp<ProcessState> selfOrNull();

    // The service manager's root object (the `caller` is unused).
    sp<IBinder> getContextObject(const sp<IBinder>& caller);

    // Lets incoming calls and death notices run: they wait until this is called (or a thread
    // joins the pool). Starts one pool thread; further calls do nothing.
    void startThreadPool();
    // How many threads the pool may make for incoming calls (15 unless set); calls beyond them
    // wait for a free one.
    status_t setThreadPoolMaxThreadCount(size_t maxThreads);
    void giveThreadPoolName();
    // Names a pool thread would get ("Binder:<pid>_<n>").
    String8 makeBinderThreadName();


private:
    friend class sp<ProcessState>;
    ProcessState();
    ~ProcessState() override;
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;
};

}  // namespace android
