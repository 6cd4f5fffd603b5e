// Test side of corvel_ipc_peer: starts it as a program of its own and talks to it line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <binder_testing/BinderSandbox.h>

namespace corvel {
namespace testing {

class PeerProcess {
public:
    explicit PeerProcess(const std::string& path) {
        // A peer that died must not take the test with it when the test writes to it.
        signal(SIGPIPE, SIG_IGN);
        int commands[2];
        int events[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(events, O_CLOEXEC) != 0) std::abort();
        // Only the peer's ends cross the exec.
        fcntl(commands[0], F_SETFD, 0);
        fcntl(events[1], F_SETFD, 0);
        mChild = std::make_unique<kiro::testing::ChildProcess>(kiro::testing::ChildProcess::exec(
                path, {std::to_string(commands[0]), std::to_string(events[1])}));
        close(commands[0]);
        close(events[1]);
        mCommands = commands[1];
        mEvents = events[0];
    }

    ~PeerProcess() {
        if (mCommands >= 0) close(mCommands);
        if (mEvents >= 0) close(mEvents);
    }

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    void command(const std::string& line) {
        const std::string text = line + "\n";
        if (write(mCommands, text.data(), text.size()) < 0) return;
    }

    // The next event line that starts with `prefix`; lines of other kinds wait for their own
    // expect. Empty when none came in time or the peer is gone.
    std::string expect(const std::string& prefix, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (auto it = mPending.begin(); it != mPending.end(); ++it) {
                if (it->compare(0, prefix.size(), prefix) == 0) {
                    std::string line = *it;
                    mPending.erase(it);
                    return line;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readMore(static_cast<int>(left.count()))) return {};
        }
    }

    // Sends a command and returns its answer.
    std::string call(const std::string& line) {
        command(line);
        return expect(line.substr(0, line.find(' ')));
    }

    // "connect <status> <id>": the id of a successful connect, 0 otherwise.
    uint32_t connect() {
        std::istringstream in(call("connect"));
        std::string verb;
        int status = -1;
        uint32_t id = 0;
        in >> verb >> status >> id;
        return status == 0 ? id : 0;
    }

    // Lines that arrived and were not expected yet (with what is readable right now).
    std::vector<std::string> pending() {
        while (readMore(0)) {
        }
        return {mPending.begin(), mPending.end()};
    }

    kiro::testing::ChildProcess& process() { return *mChild; }

private:
    bool readMore(int timeoutMs) {
        pollfd fd = {mEvents, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        char buffer[512];
        const ssize_t n = read(mEvents, buffer, sizeof(buffer));
        if (n <= 0) return false;
        mBuffer.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = mBuffer.find('\n')) != std::string::npos) {
            mPending.push_back(mBuffer.substr(0, end));
            mBuffer.erase(0, end + 1);
        }
        return true;
    }

    std::unique_ptr<kiro::testing::ChildProcess> mChild;
    int mCommands = -1;
    int mEvents = -1;
    std::string mBuffer;
    std::deque<std::string> mPending;
};

// The lines of a file another process appends to.
inline std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until the file holds `line`.
inline bool waitForFileLine(const std::string& path, const std::string& line,
                            int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (const auto& present : fileLines(path)) {
            if (present == line) return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace testing
}  // namespace corvel
