/*
 * Answers event, publication and registration calls from values that control commands set, and
 * turns a scripted directive into callbacks. Each service call first goes through refused, and
 * only then takes mLock to read the settings or change the registrations. Results and directives
 * are posted to the shared callback queue rather than called directly, so they reach the client
 * from the worker thread. The command method works under the same lock, so a setting never changes
 * halfway through an answer.
 */
#include "SimDirectiveProxy.h"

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

std::string utf8(const String16& text) {
    return std::string(android::String8(text).c_str());
}

std::string describe(const char* method, const SimProxyEvent& event, bool hasCallback) {
    // Every field, so that one dropped or taken for another on the way shows.
    return std::string("sim.") + method + " ns=" + event.getNamespace() +
           " name=" + event.getName() + " version=" + event.getPayloadVersion() +
           " instance=" + event.getInstance() + " token=" + event.getEventCorrelationToken() +
           " endpoint=" + event.getEndpointId() + " payload=" + event.getPayload() +
           " uri=" + event.getURI() + " context=" + (event.isDeviceContextIncluded() ? "1" : "0") +
           " callback=" + (hasCallback ? "set" : "null");
}

} // namespace

Status SimDirectiveProxy::sendEvent(const SimProxyEvent& event,
                                    const sp<ISimProxyEventStatusCallback>& callback, bool* ok) {
    Status failure;
    // Done before taking mLock: a held call waits in here, and command must still be able to get
    // the lock meanwhile. On a failure *ok is left unwritten.
    if (refused(describe("sendEvent", event, callback != nullptr), "sim.sendEvent", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *ok = mOk;
    // With mOk false the caller gets an OK status with *ok false, and its callback never fires.
    if (mOk && callback != nullptr) {
        SimProxyEventResult result(SimProxyEventResult::SimProxyEventResultCode(mEventCode),
                                   mEventRetryable);
        // The lambda owns a reference to the callback and a copy of the result, so a later "set
        // eventResult" does not alter an answer already queued.
        simContext().callbacks.post([callback, result] { callback->onResult(result); });
    }
    return Status::ok();
}

Status SimDirectiveProxy::publishDeviceCapabilities(
        const SimProxyEvent& event, const sp<ISimProxyPublishStatusCallback>& callback, bool* ok) {
    Status failure;
    if (refused(describe("publishDeviceCapabilities", event, callback != nullptr),
                "sim.publishDeviceCapabilities", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *ok = mOk;
    if (mOk && callback != nullptr) {
        // The publish code and retry flag are kept apart from those of sendEvent, so a test can
        // fail one and let the other succeed.
        SimProxyPublishResult result(SimProxyPublishResult::SimProxyPublishResultCode(mPublishCode),
                                     mPublishRetryable);
        simContext().callbacks.post([callback, result] { callback->onResult(result); });
    }
    return Status::ok();
}

Status SimDirectiveProxy::registerForDirectives(const String16& directiveNamespace,
                                                const String16& directiveName,
                                                const sp<ISimProxyDirectiveCallback>& callback,
                                                bool* ok) {
    std::string ns = utf8(directiveNamespace);
    std::string name = utf8(directiveName);
    Status failure;
    if (refused("sim.registerForDirectives ns=" + ns + " name=" + name, "sim.registerForDirectives",
                &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *ok = mOk;
    if (mOk) {
        // Duplicates are kept: a callback registered twice for the same namespace and name
        // receives each matching directive twice.
        mRegistrations.push_back(Registration{ns, name, callback});
    }
    return Status::ok();
}

// The args start after the service word, so "sim set ok 0" arrives as three entries. Settings last
// until set again and affect only later calls.
bool SimDirectiveProxy::command(const std::vector<std::string>& args, std::string* reply) {
    std::lock_guard<std::mutex> lock(mLock);
    long long number = 0;
    bool flag = false;
    if (args.size() == 3 && args[0] == "set" && args[1] == "ok" && parseBool(args[2], &flag)) {
        mOk = flag;
        *reply = "set";
        return true;
    }
    // Both values must parse before the kind is looked at, so a bad number or flag falls through
    // to the usage reply and changes nothing.
    if (args.size() == 4 && args[0] == "set" && parseInt(args[2], &number) &&
        parseBool(args[3], &flag)) {
        if (args[1] == "eventResult") {
            mEventCode = static_cast<int32_t>(number);
            mEventRetryable = flag;
        } else if (args[1] == "publishResult") {
            mPublishCode = static_cast<int32_t>(number);
            mPublishRetryable = flag;
        } else {
            *reply = "unknown result kind: " + args[1];
            return false;
        }
        *reply = "set";
        return true;
    }
    // Eight entries are the word "directive" plus its seven fields, all passed on as text.
    if (args.size() == 8 && args[0] == "directive") {
        SimProxyDirective directive(args[1], args[2], args[3], args[4], args[5], args[6], args[7]);
        // Rebuilt on each directive to drop registrations whose client process has died, whether
        // or not they match.
        std::vector<Registration> alive;
        size_t delivered = 0;
        for (const Registration& registration : mRegistrations) {
            if (!android::IInterface::asBinder(registration.callback)->isBinderAlive()) {
                continue;
            }
            alive.push_back(registration);
            // An empty registered name acts as a wildcard. For directive "A" "B", registrations
            // A/B and A/(empty) match while A/C does not, giving "delivered=2".
            if (registration.directiveNamespace != args[1] ||
                (!registration.directiveName.empty() && registration.directiveName != args[2])) {
                continue;
            }
            sp<ISimProxyDirectiveCallback> callback = registration.callback;
            simContext().callbacks.post(
                    [callback, directive] { callback->onDirective(directive); });
            // Counts callbacks posted, not finished; the worker may still be running them when the
            // reply is returned.
            ++delivered;
        }
        mRegistrations.swap(alive);
        *reply = "delivered=" + std::to_string(delivered);
        return true;
    }
    *reply = "usage: sim set ok <0|1> | sim set eventResult|publishResult <code> <retryable> | "
             "sim directive <namespace> <name> <instance> <keys> <payload> <version> <token>";
    return false;
}

} // namespace sim
} // namespace kiro
