/*
 * Answers address and state queries from values that control commands set, and keeps the list of
 * callbacks to tell about changes. Each service call passes through refused before taking mLock,
 * so a held call does not block command. Setting a value announces nothing by itself; a separate
 * "notify" posts the current values to the callback queue.
 */
#include "SimNetProxy.h"

#include <binder/IInterface.h>

#include "SimCore.h"

namespace kiro {
namespace sim {

using android::sp;
using android::String16;
using android::binder::Status;
using com::talvane::quillet::interfaces::IIPMonitorCallback;

namespace {
String16 utf16(const std::string& text) {
    return String16(text.c_str(), text.size());
}
} // namespace

Status SimNetProxy::registerCallback(const sp<IIPMonitorCallback>& callback, int32_t* error) {
    Status failure;
    if (refused("net.registerCallback", "net.registerCallback", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *error = mRegisterError;
    // A scripted error travels in *error with an OK status, unlike an injected failure, which
    // replaces the status and leaves *error unwritten.
    if (mRegisterError == 0) {
        mCallbacks.push_back(callback);
    }
    return Status::ok();
}

// The registerError setting plays no part here: past refused, the error is always 0, even with
// nothing registered.
Status SimNetProxy::deregisterCallback(int32_t* error) {
    Status failure;
    if (refused("net.deregisterCallback", "net.deregisterCallback", &failure)) {
        return failure;
    }
    // The call names no callback, so every registration goes.
    std::lock_guard<std::mutex> lock(mLock);
    mCallbacks.clear();
    *error = 0;
    return Status::ok();
}

Status SimNetProxy::getIPAddress(String16* address) {
    Status failure;
    if (refused("net.getIPAddress", "net.getIPAddress", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *address = utf16(mAddress);
    return Status::ok();
}

Status SimNetProxy::getNetworkState(String16* state) {
    Status failure;
    if (refused("net.getNetworkState", "net.getNetworkState", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *state = utf16(mState);
    return Status::ok();
}

bool SimNetProxy::command(const std::vector<std::string>& args, std::string* reply) {
    std::lock_guard<std::mutex> lock(mLock);
    long long number = 0;
    if (args.size() == 3 && args[0] == "set") {
        if (args[1] == "ip") {
            mAddress = args[2];
        } else if (args[1] == "state") {
            mState = args[2];
        } else if (args[1] == "registerError" && parseInt(args[2], &number)) {
            mRegisterError = static_cast<int32_t>(number);
        } else {
            *reply = "unknown key or bad value: " + args[1];
            return false;
        }
        *reply = "set";
        return true;
    }
    if (args.size() == 2 && args[0] == "notify" && parseInt(args[1], &number)) {
        // Dead clients are dropped before anything is posted, so with three registered and one
        // dead the reply is "callbacks=2".
        std::vector<sp<IIPMonitorCallback>> alive;
        for (const sp<IIPMonitorCallback>& callback : mCallbacks) {
            if (android::IInterface::asBinder(callback)->isBinderAlive()) {
                alive.push_back(callback);
            }
        }
        mCallbacks = alive;
        int32_t value = static_cast<int32_t>(number);
        // Copied once and captured by value, so every callback of this notify gets the same pair,
        // even if "set ip" runs before the worker reaches them.
        String16 address = utf16(mAddress);
        String16 state = utf16(mState);
        for (const sp<IIPMonitorCallback>& callback : mCallbacks) {
            simContext().callbacks.post([callback, value, address, state] {
                callback->onIPChanged(value, address, state);
            });
        }
        *reply = "callbacks=" + std::to_string(mCallbacks.size());
        return true;
    }
    *reply = "usage: net set ip|state|registerError <value> | net notify <value>";
    return false;
}

} // namespace sim
} // namespace kiro
