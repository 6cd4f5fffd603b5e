/*
 * Lets a test process script the simulated accessory service and read back what it received, over
 * a second binder name beside the service itself. The client half packs arguments into a Parcel
 * and sends a Code; the service half unpacks them in the same order and calls SimAccessoryService,
 * so the two halves must change together. Callback proxies made here write into a local relay,
 * which forwards the raw transaction for the service to send to its clients. publish registers
 * both names, and runSimAccessoryService then serves them until the thread pool ends.
 */
#include <kiro_sim/SimAccessoryControl.h>

#include <talvane/talvanekiro/BpAccessoryDiscoveryCallback.h>
#include <talvane/talvanekiro/BpKiroBulkDataClientCallback.h>
#include <talvane/talvanekiro/BpKiroBulkDataServerCallback.h>
#include <talvane/talvanekiro/BpKiroCallback.h>
#include <talvane/talvanekiro/BpKiroDfuCallback.h>

#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <utils/String16.h>

using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;

namespace kiro {
namespace sim {

namespace {

using Code = SimAccessoryControl::Code;

// The service side of the control: a plain binder object beside the simulated service. The
// sandbox's socket directory admits only the same user, which is all the checking a test peer
// needs.
class ControlService : public android::BBinder {
public:
    explicit ControlService(sp<SimAccessoryService> service) : mService(std::move(service)) {}

protected:
    // Requests carry no interface token, so the first value read is already the first argument.
    // The cases with arguments stop at the first failed read and return its status before the
    // service is called, so a short parcel changes nothing.
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        switch (code) {
            case Code::JOURNAL: {
                std::vector<std::string> lines = mService->journal();
                reply->writeInt32(static_cast<int32_t>(lines.size()));
                for (const std::string& l : lines) reply->writeUtf8AsUtf16(l);
                return OK;
            }
            case Code::CLEAR_JOURNAL: mService->clearJournal(); return OK;
            case Code::FAIL_CALL: {
                int32_t call = 0;
                int32_t exception = 0;
                std::string message;
                status_t err = data.readInt32(&call);
                if (err == OK) err = data.readInt32(&exception);
                if (err == OK) err = data.readUtf8FromUtf16(&message);
                if (err != OK) return err;
                // Code 0 serves as the fallback for requests without a failure of their own, as
                // enter looks it up second.
                mService->failCall(static_cast<uint32_t>(call), exception, message);
                return OK;
            }
            case Code::CLEAR_FAILURES: mService->clearFailures(); return OK;
            case Code::RETURN_NULL_RECORD: {
                int32_t call = 0;
                status_t err = data.readInt32(&call);
                if (err != OK) return err;
                mService->returnNullRecord(static_cast<uint32_t>(call));
                return OK;
            }
            case Code::SET_NEXT_CLIENT_ID: {
                int32_t id = 0;
                status_t err = data.readInt32(&id);
                if (err != OK) return err;
                mService->setNextClientId(id);
                return OK;
            }
            case Code::INJECT: {
                int32_t iface = 0;
                int32_t call = 0;
                std::vector<uint8_t> bytes;
                status_t err = data.readInt32(&iface);
                if (err == OK) err = data.readInt32(&call);
                if (err == OK) err = data.readByteVector(&bytes);
                if (err != OK) return err;
                // The two named values are taken as the ends of the enum, so a callback interface
                // added outside that range is refused here until the bounds move.
                if (iface < static_cast<int32_t>(CallbackInterface::Client) ||
                    iface > static_cast<int32_t>(CallbackInterface::BulkDataServer)) {
                    return android::BAD_VALUE;
                }
                // The result counts the callbacks queued, one for each client with that slot
                // filled, and does not say whether they have been delivered yet.
                int reached = mService->inject(static_cast<CallbackInterface>(iface), static_cast<uint32_t>(call),
                                               bytes.data(), bytes.size());
                return reply->writeInt32(reached);
            }
            // Holds this binder thread until the callback queue has drained. The caller waits with
            // it, because the request is sent without the oneway flag.
            case Code::WAIT_IDLE: mService->waitIdle(); return OK;
            case Code::ECHO: return OK;
            default: return BBinder::onTransact(code, data, reply, flags);
        }
    }

private:
    sp<SimAccessoryService> mService;
};

// Stands in for a remote callback object in this process: what a callback proxy writes to it
// is shipped to the service, which sends it on to its clients.
class RelayBinder : public android::BBinder {
public:
    RelayBinder(sp<android::IBinder> control, CallbackInterface iface)
        : mControl(std::move(control)), mIface(iface) {}

protected:
    // Copies the proxy's whole parcel, interface token included, so the receiving stub sees the
    // same bytes as from a direct call. Just the flat bytes travel, which suits callbacks whose
    // arguments are plain data. The flags are dropped and the request waits for its reply, so once
    // the proxy call returns the callback is already queued and a following waitIdle covers it.
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* /*reply*/, uint32_t /*flags*/) override {
        Parcel request;
        Parcel answer;
        request.writeInt32(static_cast<int32_t>(mIface));
        request.writeInt32(static_cast<int32_t>(code));
        request.writeByteVector(std::vector<uint8_t>(data.data(), data.data() + data.dataSize()));
        return mControl->transact(Code::INJECT, request, &answer, 0);
    }

private:
    sp<android::IBinder> mControl;
    CallbackInterface mIface;
};

status_t call(const sp<android::IBinder>& control, uint32_t code, const Parcel& request, Parcel* answer) {
    return control->transact(code, request, answer, 0);
}

}  // namespace

std::unique_ptr<SimAccessoryControl> SimAccessoryControl::connect() {
    sp<android::IServiceManager> sm = android::defaultServiceManager();
    if (sm == nullptr) return nullptr;
    sp<android::IBinder> control = sm->getService(String16(kControlServiceName));
    if (control == nullptr) return nullptr;
    return std::make_unique<SimAccessoryControl>(control);
}

SimAccessoryControl::SimAccessoryControl(sp<android::IBinder> control) : mControl(std::move(control)) {}

// A failed call yields an empty list, which looks the same as an empty journal. If a string cannot
// be read, the lines before it are still returned.
std::vector<std::string> SimAccessoryControl::journal() {
    Parcel request;
    Parcel answer;
    std::vector<std::string> lines;
    if (call(mControl, JOURNAL, request, &answer) != OK) return lines;
    int32_t count = 0;
    if (answer.readInt32(&count) != OK) return lines;
    for (int32_t i = 0; i < count; ++i) {
        std::string l;
        if (answer.readUtf8FromUtf16(&l) != OK) break;
        lines.push_back(l);
    }
    return lines;
}

void SimAccessoryControl::clearJournal() {
    Parcel request;
    Parcel answer;
    call(mControl, CLEAR_JOURNAL, request, &answer);
}

// The three values go out in the order FAIL_CALL reads them. As in the other setters here, the
// transaction status is not passed on to the caller.
void SimAccessoryControl::failCall(uint32_t code, int32_t exceptionCode, const std::string& message) {
    Parcel request;
    Parcel answer;
    request.writeInt32(static_cast<int32_t>(code));
    request.writeInt32(exceptionCode);
    request.writeUtf8AsUtf16(message);
    call(mControl, FAIL_CALL, request, &answer);
}

void SimAccessoryControl::clearFailures() {
    Parcel request;
    Parcel answer;
    call(mControl, CLEAR_FAILURES, request, &answer);
}

// Takes effect for the codes of getAccessory and getAccessoryFeatureProperties; the service
// ignores other codes.
void SimAccessoryControl::returnNullRecord(uint32_t code) {
    Parcel request;
    Parcel answer;
    request.writeInt32(static_cast<int32_t>(code));
    call(mControl, RETURN_NULL_RECORD, request, &answer);
}

// Applies to one registration. A negative id makes the service answer with it without keeping a
// client.
void SimAccessoryControl::setNextClientId(int32_t id) {
    Parcel request;
    Parcel answer;
    request.writeInt32(id);
    call(mControl, SET_NEXT_CLIENT_ID, request, &answer);
}

void SimAccessoryControl::waitIdle() {
    Parcel request;
    Parcel answer;
    call(mControl, WAIT_IDLE, request, &answer);
}

// Each relay shares the control binder and is tagged with one interface, since transaction codes
// alone do not tell the callback interfaces apart.
sp<android::IBinder> SimAccessoryControl::relay(CallbackInterface iface) {
    return new RelayBinder(mControl, iface);
}

// The proxy is built straight on the relay, so calls on it are marshalled like remote ones. One
// call reaches every client that has registered this kind of callback.
sp<talvane::talvanekiro::IKiroCallback> SimAccessoryControl::clientCallbacks() {
    return new talvane::talvanekiro::BpKiroCallback(relay(CallbackInterface::Client));
}

sp<talvane::talvanekiro::IAccessoryDiscoveryCallback> SimAccessoryControl::discoveryCallbacks() {
    return new talvane::talvanekiro::BpAccessoryDiscoveryCallback(relay(CallbackInterface::Discovery));
}

sp<talvane::talvanekiro::IKiroDfuCallback> SimAccessoryControl::dfuCallbacks() {
    return new talvane::talvanekiro::BpKiroDfuCallback(relay(CallbackInterface::Dfu));
}

sp<talvane::talvanekiro::IKiroBulkDataClientCallback> SimAccessoryControl::bulkDataClientCallbacks() {
    return new talvane::talvanekiro::BpKiroBulkDataClientCallback(relay(CallbackInterface::BulkDataClient));
}

sp<talvane::talvanekiro::IKiroBulkDataServerCallback> SimAccessoryControl::bulkDataServerCallbacks() {
    return new talvane::talvanekiro::BpKiroBulkDataServerCallback(relay(CallbackInterface::BulkDataServer));
}

status_t publish(const sp<SimAccessoryService>& service) {
    sp<android::IServiceManager> sm = android::defaultServiceManager();
    if (sm == nullptr) return android::NO_INIT;
    // The control first: once the service name appears, a test may script it at once.
    status_t err = sm->addService(String16(kControlServiceName), new ControlService(service));
    if (err != OK) return err;
    return sm->addService(String16(kServiceName), service);
}

// The local reference keeps the service alive while this thread serves requests. joinThreadPool
// blocks, so 0 is returned after the pool has let the thread go, and 1 when publishing failed.
int runSimAccessoryService(SimConfig config) {
    sp<SimAccessoryService> service = new SimAccessoryService(std::move(config));
    if (publish(service) != OK) return 1;
    android::ProcessState::self()->startThreadPool();
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

}  // namespace sim
}  // namespace kiro
