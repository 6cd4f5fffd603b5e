// soak_kiroaidl: works the accessory service binder library (libkiroaidl) directly, without the
// kit: a data block and a custom message to the first available accessory, each answered by a
// sent event with the tag its call returned. The library only reports the service's death; this
// client registers again itself, as the library leaves to its caller. See SoakReport.h for what
// it prints.
#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

#include <binder/ProcessState.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "EventQueue.h"
#include "SoakReport.h"

namespace {

using talvane::talvanekiro::Accessory;
using talvane::talvanekiro::TalvaneMobileAccessoryManager;
using Manager = TalvaneMobileAccessoryManager;
using namespace std::chrono_literals;

constexpr auto kEventTimeout = 5s;
constexpr int kMessageType = 0x31;

enum class Kind { Connection, DataSent, MessageSent };

struct Event {
    Kind kind;
    int status;
    int value; // the connection state or the tag
};

// The library's tables carry no context of their own: one journal for the process.
class Events : public soak::EventQueue<Event> {
public:
    // How many death notices came: a registration made before the latest one is gone.
    int deaths() { return locked(mDeaths); }

private:
    void noted(const Event& event) override {
        if (event.kind == Kind::Connection && event.value == Manager::SERVICE_DISCONNECTED) ++mDeaths;
    }

    int mDeaths = 0;
};

Events gEvents;

zelAK_clientCallbacksAidl_t gCallbacks = {
        [](int state) { gEvents.add({Kind::Connection, 0, state}); },
        [](zelAK_aidlAccessoryRef, int, int) {},
        [](zelAK_aidlAccessoryRef, int, zelAK_aidlBytesRef) {},
        [](zelAK_aidlAccessoryRef, int status, int tag) {
            gEvents.add({Kind::DataSent, status, tag});
        },
        [](zelAK_aidlAccessoryRef, int, zelAK_aidlBytesRef) {},
        [](zelAK_aidlAccessoryRef, int status, int tag) {
            gEvents.add({Kind::MessageSent, status, tag});
        },
};

class Client {
public:
    void run() {
        while (!soak::stopping()) {
            if (gEvents.deaths() != mDeathsSeen) {
                // The registration went with the service; its tags start over in the next one.
                mDeathsSeen = gEvents.deaths();
                mReport.lost("service");
                mRegistered = false;
                mMatchedSinceDeath = false;
                mAccessory.reset();
                mTimedOut.clear();
            }
            if (!mRegistered && !registerClient()) continue;
            if (!mAccessory && !connectAccessory()) continue;
            if (writeData()) sendMessage();
        }
    }

private:
    bool registerClient() {
        // A manager's own table reaches the forwarding objects only through registerClient.
        if (!mManager->registerClient(&gCallbacks)) return failed("register", -1);
        // Not yet an operation: the client has recovered once a block went through again.
        mRegistered = true;
        return true;
    }

    bool connectAccessory() {
        std::vector<Accessory> available = mManager->getAvailableAccessories();
        if (available.empty()) return failed("accessories", 0);
        std::vector<Accessory> connected = mManager->getConnectedAccessories();
        for (const Accessory& a : connected) {
            if (a.getDeviceId() == available.front().getDeviceId()) {
                mAccessory = a;
                return true;
            }
        }
        int rc = mManager->connect(available.front());
        if (rc != Manager::STATUS_SUCCESS) return failed("connect", rc);
        mAccessory = available.front();
        return true;
    }

    bool writeData() {
        std::vector<uint8_t> bytes(64);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + mRound);
        ++mRound;
        int tag = mManager->writeData(*mAccessory, 1, 0, bytes, false, false);
        if (tag < 0) return failed("data", tag);
        return awaitSent(Kind::DataSent, "data", tag);
    }

    bool sendMessage() {
        std::vector<uint8_t> payload = {'p', 'i', 'n', 'g'};
        int tag = mManager->sendMessage(*mAccessory, kMessageType, payload);
        if (tag < 0) return failed("message", tag);
        return awaitSent(Kind::MessageSent, "message", tag);
    }

    // The sent event with the tag the call returned. The event of an earlier call that timed
    // out may still come first; any other tag is doubled, made up or mixed up.
    bool awaitSent(Kind kind, const char* what, int tag) {
        int got = 0, status = 0;
        bool seen = gEvents.waitFor(kEventTimeout, [&](const Event& e) {
            if (e.kind != kind) return false;
            if (e.value != tag && mTimedOut.erase(e.value) == 1) return false;
            got = e.value;
            status = e.status;
            return true;
        });
        if (!seen) {
            mTimedOut.insert(tag);
            return failed(what, -1);
        }
        if (got != tag) {
            // Its own event is still to come.
            mTimedOut.insert(tag);
            // Tags start over with each life of the service, so until one event matched after
            // a death notice, a mismatch may be the dead service's last event arriving late.
            if (mMatchedSinceDeath) {
                mReport.fault("%s-sent event with tag %d, the call returned %d", what, got, tag);
            }
            return failed(what, -2);
        }
        mMatchedSinceDeath = true;
        if (status != Manager::STATUS_SUCCESS) return failed(what, status);
        mReport.ok();
        return true;
    }

    bool failed(const char* what, int rc) {
        if (soak::stopping()) return false;
        mReport.fail(what, "rc=%d", rc);
        mAccessory.reset();
        soak::pause(50);
        return false;
    }

    soak::Report mReport;
    // The manager is a death recipient, so reference counted.
    android::sp<Manager> mManager = new Manager();
    bool mRegistered = false;
    bool mMatchedSinceDeath = false;
    int mDeathsSeen = 0;
    std::optional<Accessory> mAccessory;
    std::set<int> mTimedOut;
    int mRound = 0;
};

} // namespace

int main() {
    android::ProcessState::self()->startThreadPool();
    Client client;
    client.run();
    return 0;
}
