// A pairing IPC client in a process of its own, driven by a test through two pipes.
//
//   corvel_ipc_peer <command fd> <event fd>
//
// Commands, one per line, each answered by one event line:
//   init                      -> "init <status>"
//   connect                   -> "connect <status> <client id>"
//   send <size> <seed>        -> "send <status>"       (a pattern the test can recompute)
//   raw <code> <own|fresh|silent|null|none> <length slot or -1> <payload bytes>
//                             -> "raw <transact status> <reply size> <first int32 or x>"
//                                (a hand-made request straight to the server's binder; a fresh
//                                binder knows no code, a silent one answers every call with
//                                success and an empty reply)
//   exit                      -> the process ends with 0
// Events from the callbacks, whenever they happen:
//   "receive <size> <hash>", "disconnect <status>".

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>

#include "IpcPattern.h"
#include "android/CorvelIPCClient.h"
#include "corvel_osal.h"

namespace {

int gEvents = -1;
std::mutex gEventLock;

void event(const std::string& line) {
    std::lock_guard<std::mutex> guard(gEventLock);
    const std::string text = line + "\n";
    if (write(gEvents, text.data(), text.size()) < 0) _exit(3);
}

void onDisconnect(corvelOsal_status_t status) {
    event("disconnect " + std::to_string(status));
}

void onReceive(corvelOsal_serializer_t* serializer) {
    event("receive " + std::to_string(serializer->next_add) + " " +
          std::to_string(corvel::testing::hashBytes(serializer->data, serializer->next_add)));
    corvelOsal_serializerDeinit(serializer);
}

// Takes every transaction and answers nothing, as a peer that skips its reply would.
class SilentBinder : public android::BBinder {
protected:
    android::status_t onTransact(uint32_t, const android::Parcel&, android::Parcel*,
                                 uint32_t) override {
        return android::OK;
    }
};

std::string raw(std::istringstream& in) {
    uint32_t code = 0;
    std::string sender;
    long slot = -1;
    size_t bytes = 0;
    in >> code >> sender >> slot >> bytes;

    const android::sp<android::IServiceManager> sm = android::defaultServiceManager();
    const android::sp<android::IBinder> server =
            sm->checkService(android::String16("com.talvane.corvel.CorvelService"));
    if (server == nullptr) return "raw noserver 0 x";

    android::Parcel data;
    if (sender == "own") {
        const auto client = android::CorvelIPCClient::instance();
        data.writeStrongBinder(client != nullptr ? client->callbackBinder() : nullptr);
    } else if (sender == "fresh") {
        data.writeStrongBinder(android::sp<android::IBinder>(new android::BBinder()));
    } else if (sender == "silent") {
        data.writeStrongBinder(android::sp<android::IBinder>(new SilentBinder()));
    } else if (sender == "null") {
        data.writeStrongBinder(nullptr);
    }
    if (slot >= 0) {
        const uint8_t length[2] = {static_cast<uint8_t>(slot & 0xff),
                                   static_cast<uint8_t>((slot >> 8) & 0xff)};
        data.write(length, sizeof(length));
    }
    if (bytes > 0) {
        const std::vector<uint8_t> payload = corvel::testing::patternBytes(bytes, 5);
        data.write(payload.data(), payload.size());
    }
    android::Parcel reply;
    const android::status_t status = server->transact(code, data, &reply, 0);
    std::string first = "x";
    if (reply.dataSize() >= 4) {
        int32_t value = 0;
        reply.read(&value, sizeof(value));
        first = std::to_string(value);
    }
    return "raw " + std::to_string(status) + " " + std::to_string(reply.dataSize()) + " " + first;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <command fd> <event fd>\n", argv[0]);
        return 2;
    }
    FILE* commands = fdopen(std::atoi(argv[1]), "r");
    gEvents = std::atoi(argv[2]);
    if (commands == nullptr) return 2;

    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), commands) != nullptr) {
        std::istringstream in(buffer);
        std::string verb;
        in >> verb;
        if (verb == "init") {
            const corvelOsal_ipcClientCallbacks_t callbacks = {onDisconnect, onReceive};
            event("init " + std::to_string(corvelOsal_ipcClientInit(callbacks)));
        } else if (verb == "connect") {
            const corvelOsal_status_t status = corvelOsal_ipcClientConnect();
            const auto client = android::CorvelIPCClient::instance();
            event("connect " + std::to_string(status) + " " +
                  std::to_string(client != nullptr ? client->clientId() : 0));
        } else if (verb == "send") {
            size_t size = 0;
            unsigned seed = 0;
            in >> size >> seed;
            const std::vector<uint8_t> bytes = corvel::testing::patternBytes(size, seed);
            corvelOsal_serializer_t serializer;
            corvelOsal_serializerInit(&serializer);
            if (size > 0) corvelOsal_serializerAdd(&serializer, bytes.data(), bytes.size());
            event("send " + std::to_string(corvelOsal_ipcClientSend(&serializer)));
            corvelOsal_serializerDeinit(&serializer);
        } else if (verb == "raw") {
            event(raw(in));
        } else if (verb == "exit") {
            return 0;
        } else {
            event("unknown " + verb);
        }
    }
    return 0;
}
