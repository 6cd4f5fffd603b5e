/*
 * Finds the control service and sends it commands as lists of words, the client half of the
 * exchange that ControlService answers. connect polls the service manager until a live binder
 * appears; run packs the words, sends them and unpacks the verdict and the text. The other methods
 * are fixed commands sent through run.
 */
#include <quillet_sim/QuilletSimControl.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <utils/String16.h>
#include <utils/String8.h>

#include <quillet_sim/QuilletServices.h>

#include "ControlProtocol.h"

namespace kiro {
namespace sim {

using android::Parcel;
using android::String16;

// The lookup comes before the deadline check, so a timeout of 0 still makes one attempt.
// checkService does not wait, which leaves the pace to the 5 ms sleep.
std::unique_ptr<QuilletSimControl> QuilletSimControl::connect(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        android::sp<android::IBinder> binder =
                android::defaultServiceManager()->checkService(String16(kQuilletSimControlName));
        // Until the service manager has seen an earlier simulation die, it may still hand out
        // that one's control service: only a live one counts.
        if (binder != nullptr && binder->pingBinder() == android::OK) {
            return std::make_unique<QuilletSimControl>(binder);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QuilletSimControl::QuilletSimControl(android::sp<android::IBinder> binder)
    : mBinder(std::move(binder)) {}

bool QuilletSimControl::run(const std::vector<std::string>& command, std::string* reply) {
    Parcel data;
    Parcel answer;
    data.writeInterfaceToken(String16(kControlDescriptor));
    // The service reads the count first to know how many strings follow. It rejects more than 64
    // words with an error status, which shows up below as "simulation unreachable".
    data.writeInt32(static_cast<int32_t>(command.size()));
    for (const std::string& word : command) {
        data.writeString16(String16(word.c_str(), word.size()));
    }
    if (mBinder->transact(kControlRunCommand, data, &answer, 0) != android::OK) {
        if (reply != nullptr) {
            *reply = "simulation unreachable";
        }
        return false;
    }
    int32_t refused = 1;
    String16 text;
    if (answer.readInt32(&refused) != android::OK || answer.readString16(&text) != android::OK) {
        if (reply != nullptr) {
            *reply = "malformed answer";
        }
        return false;
    }
    if (reply != nullptr) {
        *reply = android::String8(text).c_str();
    }
    return refused == 0;
}

// An empty result means either an empty journal or a failed command. The newline after the last
// entry adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string> QuilletSimControl::journal() {
    std::string text;
    std::vector<std::string> lines;
    if (!run({"journal"}, &text)) {
        return lines;
    }
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

void QuilletSimControl::clearJournal() {
    run({"journal", "clear"});
}

// Returns when the service has answered, that is after its own wait; a failure is not reported.
void QuilletSimControl::drain() {
    run({"drain"});
}

} // namespace sim
} // namespace kiro
