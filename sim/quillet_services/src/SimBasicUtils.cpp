/*
 * Answers binder queries about a simulated device from state held in memory, and lets a script
 * change that state while it runs. Getters go mostly through text and field, and registrations
 * mostly through subscribe; each asks refused first and returns the failure it filled in, without
 * touching state. The command method is the writing side: it stores a new value, then queues calls
 * to the listeners registered for it through simContext().callbacks. Queries, registrations and
 * commands share mLock, which guards both the values and the callback lists.
 */
#include "SimBasicUtils.h"

#include <binder/IInterface.h>
#include <utils/String8.h>

#include "SimCore.h"

namespace kiro {
namespace sim {

using namespace com::talvane::quillet::interfaces;
using android::sp;
using android::String16;
using android::binder::Status;

namespace {

// The length is passed explicitly, so a NUL inside the text does not cut it short.
String16 utf16(const std::string& text) {
    return String16(text.c_str(), text.size());
}

// Going through a C string means the result ends at the first NUL.
std::string utf8(const String16& text) {
    return std::string(android::String8(text).c_str());
}

// Callbacks of clients that died are dropped here rather than called.
template <typename Callback>
void pruneDead(std::vector<sp<Callback>>& callbacks) {
    std::vector<sp<Callback>> alive;
    for (const sp<Callback>& callback : callbacks) {
        if (android::IInterface::asBinder(callback)->isBinderAlive()) {
            alive.push_back(callback);
        }
    }
    // Survivors keep their registration order. The swap changes the caller's list itself, so a
    // member list passed in here must be guarded by mLock.
    callbacks.swap(alive);
}

// Posts one call per callback and reports how many there were.
template <typename Callback, typename Call>
std::string notifyAll(std::vector<sp<Callback>>& callbacks, Call call) {
    pruneDead(callbacks);
    for (const sp<Callback>& callback : callbacks) {
        // The lambda copies both the strong pointer and the call, so a queued task stays valid
        // after the list changes or command returns.
        simContext().callbacks.post([callback, call] { call(callback); });
    }
    // Counted after pruning, so this is the number of calls queued, not of calls already
    // delivered. With three registered and one dead, the reply is "callbacks=2".
    return "callbacks=" + std::to_string(callbacks.size());
}

} // namespace

SimBasicUtils::SimBasicUtils() {
    // These keys are also the full set of texts a script can set: command accepts a text key only
    // if it is already present here. A new text getter therefore needs its key added to this
    // table.
    mTexts = {
            {"cdid", "cdid.quillet.sim.0001"},
            {"pfm", "PFM-US-1"},
            {"deviceType", "QLT1"},
            {"deviceName", "Kitchen Quillet"},
            {"country", "US"},
            {"serial", "QLT1SIM000000001"},
            {"locale", "en-US"},
    };
    mMaxDownloadSpeed = 100000;
    mToken = "Atna|sim-token-0001";
    mTokenExpiry = 3600;
    mInt1States["com.talvane.speech.CONNECTIVITY_ACTION"] = 1;
}

// A refused call returns before the lock is taken and leaves out unwritten. The key must be one
// seeded by the constructor, because the lookup with operator[] would insert an empty entry for an
// unknown one.
Status SimBasicUtils::text(const char* method, const std::string& key, String16* out) {
    Status failure;
    if (refused(std::string("basic.") + method, std::string("basic.") + method, &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *out = utf16(mTexts[key]);
    return Status::ok();
}

// The value comes in as a reference to the member, so it is read at the assignment, under mLock.
// Taking it by value would copy the member in the caller, before the lock is held.
template <typename T>
Status SimBasicUtils::field(const char* method, const T& value, T* out) {
    Status failure;
    if (refused(std::string("basic.") + method, std::string("basic.") + method, &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *out = value;
    return Status::ok();
}

template <typename Callback>
Status SimBasicUtils::subscribe(const char* method, std::vector<sp<Callback>>* list,
                                const sp<Callback>& callback) {
    Status failure;
    if (refused(std::string("basic.") + method, std::string("basic.") + method, &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    // Nothing is sent on registration, so a client that needs the current value must query it. A
    // callback registered twice is kept twice and called twice for each change.
    list->push_back(callback);
    return Status::ok();
}

Status SimBasicUtils::getCustomerDirectedID(String16* id) {
    return text("getCustomerDirectedID", "cdid", id);
}

// The flag appears only in the first string handed to refused; the response is the same for either
// value.
Status SimBasicUtils::getKeelAuthToken(bool flag, KeelAuthTokenResponse* response) {
    Status failure;
    if (refused(std::string("basic.getKeelAuthToken flag=") + (flag ? "1" : "0"),
                "basic.getKeelAuthToken", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *response = KeelAuthTokenResponse(KeelAuthTokenResponse::ErrorCode(mTokenCode), mToken,
                                      mTokenExpiry);
    return Status::ok();
}

Status SimBasicUtils::getRegistrationState(bool* registered) {
    return field("getRegistrationState", mRegistered, registered);
}

Status SimBasicUtils::registerForRegStateChange(const sp<IBasicUtilsRegStateChangeCb>& callback) {
    return subscribe("registerForRegStateChange", &mRegCallbacks, callback);
}

Status SimBasicUtils::getConnectivityState(bool* connected) {
    return field("getConnectivityState", mConnected, connected);
}

Status SimBasicUtils::registerForConnStateChange(const sp<IBasicUtilsConnStateChangeCb>& callback) {
    return subscribe("registerForConnStateChange", &mConnCallbacks, callback);
}

Status SimBasicUtils::getLocale(String16* locale) {
    return text("getLocale", "locale", locale);
}

Status SimBasicUtils::registerForLocaleChange(const sp<IBasicUtilsLocaleChangeCb>& callback) {
    return subscribe("registerForLocaleChange", &mLocaleCallbacks, callback);
}

Status SimBasicUtils::getPFM(String16* value) {
    return text("getPFM", "pfm", value);
}

Status SimBasicUtils::getMaxDownloadSpeed(int32_t* speed) {
    return field("getMaxDownloadSpeed", mMaxDownloadSpeed, speed);
}

Status SimBasicUtils::isOOBEInProgress(bool* inProgress) {
    return field("isOOBEInProgress", mOOBEInProgress, inProgress);
}

Status SimBasicUtils::registerForOOBEEvents(const sp<IBasicUtilsOOBEEventCb>& callback) {
    return subscribe("registerForOOBEEvents", &mOOBECallbacks, callback);
}

Status SimBasicUtils::registerCallbackInt1(const String16& key,
                                           const sp<IBasicUtilsInt1Cb>& callback) {
    std::string name = utf8(key);
    Status failure;
    if (refused("basic.registerCallbackInt1 key=" + name, "basic.registerCallbackInt1", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    mInt1Callbacks.emplace(name, callback);
    return Status::ok();
}

Status SimBasicUtils::getSavedStateInt1(const String16& key, int32_t* value) {
    std::string name = utf8(key);
    Status failure;
    if (refused("basic.getSavedStateInt1 key=" + name, "basic.getSavedStateInt1", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    // Uses find rather than operator[], so asking for a name that was never set answers 0 without
    // creating an entry.
    auto found = mInt1States.find(name);
    *value = found != mInt1States.end() ? found->second : 0;
    return Status::ok();
}

Status SimBasicUtils::getDeviceType(String16* type) {
    return text("getDeviceType", "deviceType", type);
}

Status SimBasicUtils::getDeviceName(String16* name) {
    return text("getDeviceName", "deviceName", name);
}

Status SimBasicUtils::getCountryOfResidence(String16* country) {
    return text("getCountryOfResidence", "country", country);
}

Status SimBasicUtils::registerForDeviceNameChange(
        const sp<IBasicUtilsDeviceNameChangeCb>& callback) {
    return subscribe("registerForDeviceNameChange", &mDeviceNameCallbacks, callback);
}

Status SimBasicUtils::getDeviceSerialNumber(String16* serial) {
    return text("getDeviceSerialNumber", "serial", serial);
}

bool SimBasicUtils::command(const std::vector<std::string>& args, std::string* reply) {
    // The size test comes first so that args[0] is not read from an empty list. A value containing
    // spaces has to arrive as one element.
    if (args.size() != 3 || args[0] != "set") {
        *reply = "usage: basic set <key> <value>";
        return false;
    }
    const std::string& key = args[1];
    const std::string& value = args[2];
    // Held until the reply is built. A listener that queries back therefore waits for the command
    // to finish and then sees the new value.
    std::lock_guard<std::mutex> lock(mLock);
    bool flag = false;
    long long number = 0;
    // The locale and deviceName branches must stay ahead of the general mTexts branch: both keys
    // are in that table, and it would store them without telling listeners. Setting locale answers
    // with a callback count, while setting country answers "set".
    if (key == "locale") {
        mTexts[key] = value;
        *reply = notifyAll(mLocaleCallbacks, [value](const sp<IBasicUtilsLocaleChangeCb>& cb) {
            cb->onLocaleChange(utf16(value));
        });
    } else if (key == "deviceName") {
        mTexts[key] = value;
        *reply = notifyAll(mDeviceNameCallbacks,
                           [value](const sp<IBasicUtilsDeviceNameChangeCb>& cb) {
                               cb->onDeviceNameChange(utf16(value));
                           });
    } else if (mTexts.count(key) != 0) {
        mTexts[key] = value;
        *reply = "set";
    } else if (key == "registered" && parseBool(value, &flag)) {
        // There is no comparison with the old value, so setting the same state again still
        // notifies. A value parseBool rejects falls through the remaining branches to the error
        // reply.
        mRegistered = flag;
        *reply = notifyAll(mRegCallbacks, [flag](const sp<IBasicUtilsRegStateChangeCb>& cb) {
            cb->onRegStateChange(flag);
        });
    } else if (key == "connected" && parseBool(value, &flag)) {
        mConnected = flag;
        *reply = notifyAll(mConnCallbacks, [flag](const sp<IBasicUtilsConnStateChangeCb>& cb) {
            cb->onConnStateChange(flag);
        });
    } else if (key == "oobe" && parseBool(value, &flag)) {
        mOOBEInProgress = flag;
        *reply = notifyAll(mOOBECallbacks,
                           [flag](const sp<IBasicUtilsOOBEEventCb>& cb) { cb->onOOBEEvent(flag); });
    } else if (key == "maxSpeed" && parseInt(value, &number)) {
        mMaxDownloadSpeed = static_cast<int32_t>(number);
        *reply = "set";
    } else if (key == "tokenCode" && parseInt(value, &number)) {
        mTokenCode = static_cast<int32_t>(number);
        *reply = "set";
    } else if (key == "tokenText") {
        mToken = value;
        *reply = "set";
    } else if (key == "tokenExpiry" && parseInt(value, &number)) {
        mTokenExpiry = number;
        *reply = "set";
    } else if (key.rfind("int1:", 0) == 0 && parseInt(value, &number)) {
        // Drops the five characters of the "int1:" prefix, so "int1:volume" sets the state named
        // "volume". The name need not exist yet.
        std::string name = key.substr(5);
        int32_t state = static_cast<int32_t>(number);
        mInt1States[name] = state;
        std::vector<sp<IBasicUtilsInt1Cb>> callbacks;
        // Listeners here are stored by name, so those matching are gathered into a list that
        // notifyAll can take. Listeners for other names are not called.
        auto range = mInt1Callbacks.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) {
            callbacks.push_back(it->second);
        }
        *reply = notifyAll(callbacks,
                           [state](const sp<IBasicUtilsInt1Cb>& cb) { cb->onCallback(state); });
    } else {
        *reply = "unknown key or bad value: " + key;
        return false;
    }
    return true;
}

} // namespace sim
} // namespace kiro
