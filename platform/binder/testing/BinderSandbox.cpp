#include <binder_testing/BinderSandbox.h>

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>

namespace kiro {
namespace testing {

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "BinderSandbox: %s: %s\n", what, strerror(errno));
    abort();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

int statusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

pid_t forkChild() {
    // Unflushed output would otherwise be written twice, once by each process.
    fflush(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        // A test process that crashes or is killed takes its children along, instead of
        // leaving service managers and services behind for good.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
    }
    return pid;
}

// The process whose binder state already belongs to a sandbox's directory.
pid_t gSandboxedProcess = 0;

}  // namespace

BinderSandbox::BinderSandbox() {
    // A process keeps the socket directory it first used; only a forked child starts afresh.
    if (gSandboxedProcess == getpid()) {
        fprintf(stderr,
                "BinderSandbox: one sandbox per process; run each test in its own process "
                "(ctest does) or fork\n");
        abort();
    }
    gSandboxedProcess = getpid();
    const char* previous = getenv("ANDROID_BINDER_DIR");
    if (previous != nullptr) {
        mHadPreviousDir = true;
        mPreviousDir = previous;
    }
    char tmpl[] = "/tmp/binder-sandbox-XXXXXX";
    // mkdtemp makes the directory 0700, which is what binder demands of its socket directory.
    if (mkdtemp(tmpl) == nullptr) fail("mkdtemp");
    mDir = tmpl;
    setenv("ANDROID_BINDER_DIR", mDir.c_str(), 1);

    mServiceManager = forkChild();
    if (mServiceManager == 0) {
        execl(KIRO_SERVICEMANAGER_PATH, "servicemanager", static_cast<char*>(nullptr));
        _exit(127);
    }

    // A child of its own asks whether the service manager answers: binder starts threads in the
    // process that uses it, and the test process should have none yet, so that the children it
    // forks next start from a single-threaded process (as ThreadSanitizer requires of a process
    // that forks and then starts threads).
    const pid_t probe = forkChild();
    if (probe == 0) {
        const android::sp<android::IServiceManager> sm = android::defaultServiceManager();
        const struct timespec pause = {0, 2 * 1000 * 1000};
        for (int i = 0; i < 5000; ++i) {
            if (sm != nullptr && android::IInterface::asBinder(sm) != nullptr &&
                android::IInterface::asBinder(sm)->pingBinder() == android::OK) {
                _exit(0);
            }
            if (getppid() == 1 || kill(mServiceManager, 0) != 0) _exit(2);
            nanosleep(&pause, nullptr);
        }
        _exit(1);
    }
    int status = 0;
    while (waitpid(probe, &status, 0) < 0 && errno == EINTR) {
    }
    if (statusToCode(status) == 0) return;
    if (waitpid(mServiceManager, &status, WNOHANG) == mServiceManager) {
        mServiceManager = -1;
        errno = ECHILD;
        fail("servicemanager exited");
    }
    errno = ETIMEDOUT;
    fail("servicemanager does not answer");
}

void BinderSandbox::killServiceManager() {
    if (mServiceManager <= 0) return;
    ::kill(mServiceManager, SIGKILL);
    waitpid(mServiceManager, nullptr, 0);
    mServiceManager = -1;
}

BinderSandbox& BinderSandbox::processWide() {
    static BinderSandbox* sandbox = [] {
        auto* made = new BinderSandbox();
        atexit([] { delete sandbox; });
        return made;
    }();
    return *sandbox;
}

BinderSandbox::~BinderSandbox() {
    killServiceManager();
    nftw(mDir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (mHadPreviousDir) {
        setenv("ANDROID_BINDER_DIR", mPreviousDir.c_str(), 1);
    } else {
        unsetenv("ANDROID_BINDER_DIR");
    }
}

ChildProcess::ChildProcess(std::function<int()> body) {
    mPid = forkChild();
    if (mPid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : mPid(other.mPid), mReaped(other.mReaped), mStatus(other.mStatus) {
    other.mPid = -1;
}

ChildProcess ChildProcess::exec(const std::string& path, const std::vector<std::string>& args) {
    ChildProcess child;
    child.mPid = forkChild();
    if (child.mPid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

ChildProcess::~ChildProcess() {
    if (mPid <= 0 || mReaped) return;
    ::kill(mPid, SIGKILL);
    wait();
}

void ChildProcess::kill(int sig) {
    if (mPid > 0 && !mReaped) ::kill(mPid, sig);
}

int ChildProcess::wait() {
    if (mPid <= 0) return -1;
    if (!mReaped) {
        int status = 0;
        while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
        mStatus = statusToCode(status);
        mReaped = true;
    }
    return mStatus;
}

bool ChildProcess::exited() {
    if (mPid <= 0) return true;
    if (mReaped) return true;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
        mStatus = statusToCode(status);
        mReaped = true;
    }
    return mReaped;
}

}  // namespace testing
}  // namespace kiro
