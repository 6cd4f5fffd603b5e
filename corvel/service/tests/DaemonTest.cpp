// The daemon program with its simulated core, reached by client programs; the core's journal
// shows what the daemon asked of it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <binder_testing/BinderSandbox.h>

#include "PeerProcess.h"

namespace {

using corvel::testing::fileLines;
using corvel::testing::PeerProcess;
using corvel::testing::waitForFileLine;
using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;

class DaemonTest : public ::testing::Test {
protected:
    // Starts the daemon with the core's journal and the daemon's log (its stderr) in the sandbox
    // (removed with it).
    void startDaemon(const char* initResult = nullptr) {
        journal = sandbox.dir() + "/core.journal";
        log = sandbox.dir() + "/daemon.log";
        setenv("CORVEL_CORE_SIM_JOURNAL", journal.c_str(), 1);
        if (initResult != nullptr) setenv("CORVEL_CORE_SIM_INIT_RESULT", initResult, 1);
        daemon = std::make_unique<ChildProcess>(ChildProcess::exec(
                "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", CORVEL_SERVICE_PATH, log}));
        unsetenv("CORVEL_CORE_SIM_JOURNAL");
        unsetenv("CORVEL_CORE_SIM_INIT_RESULT");
    }

    static std::unique_ptr<PeerProcess> connectedPeer(uint32_t* id) {
        auto peer = std::make_unique<PeerProcess>(CORVEL_IPC_PEER_PATH);
        EXPECT_EQ("init 0", peer->call("init"));
        *id = peer->connect();
        EXPECT_NE(0u, *id);
        return peer;
    }

    // The daemon's exit status, or -1 (after killing it) when it is still running after 30 s.
    int exitStatus() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!daemon->exited()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                daemon->kill(SIGKILL);
                daemon->wait();
                return -1;
            }
            usleep(20000);
        }
        return daemon->wait();
    }

    BinderSandbox sandbox;
    std::string journal;
    std::string log;
    std::unique_ptr<ChildProcess> daemon;
};

TEST_F(DaemonTest, ClientsAreRegisteredWithTheCoreUntilTheirProcessesDie) {
    startDaemon();
    uint32_t idA = 0;
    uint32_t idB = 0;
    auto a = connectedPeer(&idA);
    auto b = connectedPeer(&idB);
    EXPECT_TRUE(waitForFileLine(journal, "register 1 " + std::to_string(idA)));
    EXPECT_TRUE(waitForFileLine(journal, "register 2 " + std::to_string(idB)));
    // Each registration woke the core once.
    EXPECT_TRUE(waitForFileLine(journal, "process 2"));

    EXPECT_EQ("send 0", a->call("send 1024 1"));
    EXPECT_EQ("send 0", a->call("send 10240 2"));

    a->process().kill(SIGKILL);
    a->process().wait();
    EXPECT_TRUE(waitForFileLine(journal, "deregister 1 0"));
    EXPECT_TRUE(waitForFileLine(journal, "process 3"));

    // The freed core id goes to the next client.
    uint32_t idC = 0;
    auto c = connectedPeer(&idC);
    EXPECT_NE(idA, idC);
    EXPECT_TRUE(waitForFileLine(journal, "register 1 " + std::to_string(idC)));
    EXPECT_EQ("send 0", b->call("send 8 3"));
    EXPECT_FALSE(daemon->exited());

    const auto lines = fileLines(journal);
    EXPECT_EQ("init", lines.front());
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.rfind("deregister", 0) == 0;
              }));
}

// A client may send a null binder where its callback belongs: the daemon refuses it and goes
// on serving everyone else.
TEST_F(DaemonTest, ANullBinderAtConnectIsRefusedAndOthersAreStillServed) {
    startDaemon();
    // A regular client first: its connect waits until the daemon serves.
    uint32_t idA = 0;
    auto a = connectedPeer(&idA);
    EXPECT_TRUE(waitForFileLine(journal, "register 1 " + std::to_string(idA)));

    PeerProcess rogue(CORVEL_IPC_PEER_PATH);
    EXPECT_EQ("raw 0 8 -1", rogue.call("raw 1 null -1 0"));
    EXPECT_EQ("raw 0 4 -1", rogue.call("raw 3 null 8 8"));
    EXPECT_EQ("raw 0 8 -1", rogue.call("raw 1 null -1 0"));

    EXPECT_EQ("send 0", a->call("send 64 1"));
    uint32_t idB = 0;
    auto b = connectedPeer(&idB);
    EXPECT_TRUE(waitForFileLine(journal, "register 2 " + std::to_string(idB)));
    EXPECT_EQ("send 0", b->call("send 8 2"));
    EXPECT_FALSE(daemon->exited());
    const auto lines = fileLines(journal);
    EXPECT_EQ(2, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.rfind("register", 0) == 0;
              }));
}

TEST_F(DaemonTest, ACoreThatCannotStartStopsTheDaemon) {
    startDaemon("-5");
    EXPECT_EQ(255, exitStatus());
    EXPECT_EQ(std::vector<std::string>{"init"}, fileLines(journal));
    for (const std::string& line : fileLines(log)) {
        EXPECT_EQ(std::string::npos, line.find("failed")) << "the core's own failure is not logged";
    }
}

// With no service manager the IPC server cannot register: the daemon, its core already
// started, says so and ends instead of serving nobody.
TEST_F(DaemonTest, AnIpcServerThatCannotRegisterStopsTheDaemonAfterTheCore) {
    sandbox.killServiceManager();
    startDaemon();
    EXPECT_EQ(255, exitStatus());
    EXPECT_EQ(std::vector<std::string>{"init"}, fileLines(journal));
    const auto lines = fileLines(log);
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.rfind("corvel_service E ", 0) == 0 &&
                         line.find(" corvelService_main(L") != std::string::npos &&
                         line.find("): corvelOsal_ipcServerInit() failed. err = -1") !=
                                 std::string::npos;
              }))
            << ::testing::PrintToString(lines);
}

}  // namespace
