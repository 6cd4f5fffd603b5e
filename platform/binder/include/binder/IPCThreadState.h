#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <binder/ProcessState.h>

namespace android {

namespace internal {
class ThreadContext;
}

// The calling thread's binder state: who called it, and its connections to other processes.
class IPCThreadState {
public:
    // Never null; valid for the calling thread's lifetime.
    static IPCThreadState* self();
    static IPCThreadState* selfOrNull();

    sp<ProcessState> process();

    // The process and user that sent the call this thread is running, from the socket's
    // peer credentials; this process's own when the thread runs no incoming call.
    pid_t getCallingPid() const;
    uid_t getCallingUid() const;

    // Makes the thread look as if it runs no incoming call until the token is restored.
    int64_t clearCallingIdentity();
    void restoreCallingIdentity(int64_t token);

    void setStrictModePolicy(int32_t policy);
    int32_t getStrictModePolicy() const;

    // Turns the calling thread into a pool thread (starting the pool if needed) that runs
    // death notices until stopProcess is called; incoming connections get their own pool
    // threads.
    void joinThreadPool(bool isMain = true);
    // Ends joinThreadPool loops.
    void stopProcess(bool immediate = true);

    // Calls go out as they are made; kept for code written for the device.
    void flushCommands();

    status_t clearLastError();

private:
    friend class internal::ThreadContext;
    explicit IPCThreadState(internal::ThreadContext* context);
    ~IPCThreadState();
    IPCThreadState(const IPCThreadState&) = delete;
    IPCThreadState& operator=(const IPCThreadState&) = delete;

    internal::ThreadContext* const mContext;
    int32_t mStrictModePolicy = 0;
};

}  // namespace android
