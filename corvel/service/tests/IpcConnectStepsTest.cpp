// The pairing IPC client's connect, one failing step at a time: each step logs its own line
// under "connect", fails the connect, and leaves nothing behind, so that the next connect
// starts over.

#include <unistd.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder_testing/BinderSandbox.h>
#include <logcapture/LogCapture.h>
#include <utils/Errors.h>

#include "android/CorvelIPCClient.h"
#include "corvel_osal.h"

namespace {

using kiro::testing::BinderSandbox;
using kiro::testing::ChildProcess;
using kiro::testing::LogCapture;
using kiro::testing::LogLine;

constexpr char kTag[] = "corvel_osal";
constexpr char kServiceName[] = "com.talvane.corvel.CorvelService";
constexpr uint32_t kClientId = 0x6B2D1E03;

void onDisconnect(corvelOsal_status_t) {}
void onReceive(corvelOsal_serializer_t* serializer) { corvelOsal_serializerDeinit(serializer); }
const corvelOsal_ipcClientCallbacks_t kCallbacks = {onDisconnect, onReceive};

// How the stand-in server answers one connect request.
enum class Answer {
    kTransactError,  // the call itself fails
    kEmptyReply,     // no status word
    kStatusOnly,     // status 0 and no client id
    kConnected,      // status 0 and the id
};

// A server that answers the connect requests in the order given, then connects every client.
class ScriptedServer : public android::BBinder {
public:
    explicit ScriptedServer(std::vector<Answer> answers) : mAnswers(std::move(answers)) {}

    android::status_t onTransact(uint32_t code, const android::Parcel&, android::Parcel* reply,
                                 uint32_t) override {
        if (code != 1) return android::UNKNOWN_TRANSACTION;
        const Answer answer = mNext < mAnswers.size() ? mAnswers[mNext] : Answer::kConnected;
        ++mNext;
        const int32_t status = 0;
        const int32_t id = static_cast<int32_t>(kClientId);
        switch (answer) {
        case Answer::kTransactError:
            return android::BAD_VALUE;
        case Answer::kEmptyReply:
            return android::OK;
        case Answer::kStatusOnly:
            reply->write(&status, sizeof(status));
            return android::OK;
        case Answer::kConnected:
            reply->write(&status, sizeof(status));
            reply->write(&id, sizeof(id));
            return android::OK;
        }
        return android::OK;
    }

    size_t requests() const { return mNext; }

private:
    const std::vector<Answer> mAnswers;
    size_t mNext = 0;  // requests come one at a time: the client holds its lock across connect
};

int runScriptedServer(const std::vector<Answer>& answers) {
    const android::sp<ScriptedServer> server = new ScriptedServer(answers);
    if (android::defaultServiceManager()->addService(android::String16(kServiceName), server) !=
        android::OK) {
        return 1;
    }
    android::ProcessState::self()->startThreadPool();
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

// The lines of the layer logged under `function` with this priority, texts only (the source
// line number is dropped).
std::vector<std::string> textsOf(const LogCapture& log, const std::string& function,
                                 int priority) {
    static const std::regex format("^([A-Za-z_0-9]+)\\(L[0-9]+\\): (.*)$");
    std::vector<std::string> texts;
    for (const LogLine& line : log.linesWithTag(kTag)) {
        std::smatch match;
        if (!std::regex_match(line.text, match, format) || match[1] != function) continue;
        // A line at another priority stays visible, marked, so that it fails the comparison.
        std::string text = match[2].str();
        if (line.priority != priority) text = "(priority " + std::to_string(line.priority) + ") " + text;
        texts.push_back(text);
    }
    return texts;
}

class IpcConnectStepsTest : public ::testing::Test {
protected:
    // After a failed connect nothing of it is held: no id, no binder for the server to know.
    static void expectNothingHeld() {
        const auto client = android::CorvelIPCClient::instance();
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(0u, client->clientId());
        EXPECT_EQ(nullptr, client->callbackBinder());
    }

    BinderSandbox sandbox;
    LogCapture log;
};

// The steps after the request: the call, the status word and the id word. Each fails the
// class's connect with -1 and the public connect with -14, and the connect after them all
// succeeds with the id the server gave.
TEST_F(IpcConnectStepsTest, EachReplyStepFailsWithItsOwnLine) {
    struct Step {
        Answer answer;
        std::string text;
    };
    const std::vector<Step> steps = {
            {Answer::kTransactError,
             "transact failed. err = " + std::to_string(android::BAD_VALUE)},
            {Answer::kEmptyReply,
             "read err failed. err = " + std::to_string(android::NOT_ENOUGH_DATA)},
            {Answer::kStatusOnly,
             "read client_id failed. err = " + std::to_string(android::NOT_ENOUGH_DATA)},
    };
    // Each step twice: once through the class, once through the C function.
    std::vector<Answer> answers;
    for (const Step& step : steps) answers.insert(answers.end(), 2, step.answer);
    ChildProcess server([answers] { return runScriptedServer(answers); });

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_ipcClientInit(kCallbacks));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        log.clear();
        EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL,
                  android::CorvelIPCClient::instance()->connect(android::String16(kServiceName)));
        EXPECT_EQ(std::vector<std::string>{step.text}, textsOf(log, "connect", ANDROID_LOG_ERROR))
                << log.dump();
        expectNothingHeld();

        log.clear();
        EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_ipcClientConnect());
        EXPECT_EQ(std::vector<std::string>{step.text}, textsOf(log, "connect", ANDROID_LOG_ERROR))
                << log.dump();
        EXPECT_TRUE(textsOf(log, "corvelOsal_ipcClientConnect", ANDROID_LOG_ERROR).empty())
                << log.dump();
        expectNothingHeld();
    }

    log.clear();
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_ipcClientConnect()) << log.dump();
    EXPECT_EQ(kClientId, android::CorvelIPCClient::instance()->clientId());
    EXPECT_NE(nullptr, android::CorvelIPCClient::instance()->callbackBinder());
}

// A server in this very process is a local object, on which a death link cannot be made: the
// connect stops at the link, before anything is sent.
TEST_F(IpcConnectStepsTest, AFailedDeathLinkStopsBeforeTheRequest) {
    const android::sp<ScriptedServer> server = new ScriptedServer({});
    ASSERT_EQ(android::OK, android::defaultServiceManager()->addService(
                                   android::String16(kServiceName), server));

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_ipcClientInit(kCallbacks));
    const std::string text =
            "link to death failed. err = " + std::to_string(android::INVALID_OPERATION);
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL,
              android::CorvelIPCClient::instance()->connect(android::String16(kServiceName)));
    EXPECT_EQ(std::vector<std::string>{text}, textsOf(log, "connect", ANDROID_LOG_ERROR))
            << log.dump();
    expectNothingHeld();

    log.clear();
    EXPECT_EQ(CORVEL_OSAL_ERR_TRY_AGAIN, corvelOsal_ipcClientConnect());
    EXPECT_EQ(std::vector<std::string>{text}, textsOf(log, "connect", ANDROID_LOG_ERROR))
            << log.dump();
    expectNothingHeld();
    EXPECT_EQ(0u, server->requests());
}

}  // namespace
