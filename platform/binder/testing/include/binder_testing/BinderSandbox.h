#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kiro {
namespace testing {

// A private binder world for one test: a fresh 0700 socket directory exported as
// ANDROID_BINDER_DIR and the real servicemanager running in it. The constructor returns once
// the service manager answers (it aborts the test process if it never does); the destructor
// stops it and removes the directory with everything in it. The service manager is killed
// as well when the thread that made the sandbox ends. A process keeps the binder directory it
// first used, so there is one sandbox per process (a forked child may make its own).
class BinderSandbox {
public:
    BinderSandbox();
    ~BinderSandbox();
    BinderSandbox(const BinderSandbox&) = delete;
    BinderSandbox& operator=(const BinderSandbox&) = delete;

    // The one sandbox of a process that sets up several binder peers independently (benchmark
    // files sharing one binary): made on first use, removed at exit after everything that was
    // made later.
    static BinderSandbox& processWide();

    const std::string& dir() const { return mDir; }
    pid_t serviceManagerPid() const { return mServiceManager; }

    // Kills the service manager (SIGKILL) and reaps it, for tests of its loss.
    void killServiceManager();

private:
    std::string mDir;
    std::string mPreviousDir;
    bool mHadPreviousDir = false;
    pid_t mServiceManager = -1;
};

// A forked child that runs `body` and _exits with its result (1 if it throws). The child
// starts with fresh binder state, so it may register and serve objects of its own. The
// destructor kills (SIGKILL) and reaps a child that is still running; the child is also
// killed when the thread that made it ends (so a crashed test leaves nothing behind).
class ChildProcess {
public:
    explicit ChildProcess(std::function<int()> body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs `path` with `args` (argv[1]...) in a child that inherits the environment, the
    // sandbox's ANDROID_BINDER_DIR included.
    static ChildProcess exec(const std::string& path, const std::vector<std::string>& args);

    ChildProcess(ChildProcess&& other) noexcept;

    pid_t pid() const { return mPid; }
    void kill(int sig = SIGKILL);
    // Reaps the child: its exit code, or 128 + the signal that ended it. Waiting again gives
    // the same value.
    int wait();
    // True once the child has exited (it is reaped then).
    bool exited();

private:
    ChildProcess() = default;

    pid_t mPid = -1;
    bool mReaped = false;
    int mStatus = 0;
};

}  // namespace testing
}  // namespace kiro
