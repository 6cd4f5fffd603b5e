/*
 * Publishes simulated services through the service manager: each accessor is a small binder whose
 * one call hands out a simulated service, and a control binder lets a test steer them. One
 * Simulation object owns the services and the accessors, and ControlService turns a transaction
 * into a list of words for Simulation::run. From there a command goes to the shared simContext()
 * for journal, callbacks and faults, to an accessor for its mode, or to the service that the first
 * word names. The control service is registered last, so a client that finds it knows the
 * accessors have already had their turn.
 */
#include <quillet_sim/QuilletServices.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <android/log.h>
#include <binder/Binder.h>
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder/Status.h>
#include <utils/String8.h>

#include <com/talvane/quillet/catalog/BnAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/BnAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/BnBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/BnSimProxyAccessor.h>

#include "ControlProtocol.h"
#include "SimBTProxy.h"
#include "SimBasicUtils.h"
#include "SimCore.h"
#include "SimDirectiveProxy.h"
#include "SimNetProxy.h"

namespace kiro {
namespace sim {

using namespace com::talvane::quillet;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::binder::Status;

namespace {

constexpr const char* kTag = "QuilletSim";

// What every accessor shares: the service it hands out and how it answers.
template <typename Service>
class AccessorCore {
public:
    AccessorCore(const char* name, sp<Service> service, AccessorMode mode)
        : mName(name), mService(std::move(service)), mMode(mode) {}

    // Interface is a separate parameter because the caller wants a pointer to the binder interface
    // while mService holds the concrete simulation class. The journal line is added before the
    // mode is looked at, so calls answered with a failure or a null are recorded too.
    template <typename Interface>
    Status handOut(sp<Interface>* out) {
        simContext().journal.add(std::string("accessor.") + mName);
        switch (mMode.load()) {
            case AccessorMode::Fail:
                return Status::fromExceptionCode(Status::EX_ILLEGAL_STATE,
                                                 android::String8("accessorUnavailable"));
            // Unlike Fail, this reports success and hands out nothing, so a client has to check
            // the pointer as well as the status.
            case AccessorMode::NullService:
                *out = nullptr;
                return Status::ok();
            case AccessorMode::Serve:
                break;
        }
        *out = mService;
        return Status::ok();
    }

    // Takes effect with the next handOut; a service that a client already holds goes on working.
    void setMode(AccessorMode mode) { mMode = mode; }

private:
    // Kept as a bare pointer, so the name has to outlive the accessor; the names passed below are
    // string literals.
    const char* mName;
    sp<Service> mService;
    // Atomic because a control command may change it on one binder thread while a client's call
    // reads it on another.
    std::atomic<AccessorMode> mMode;
};

class BTProxyAccessor : public catalog::BnAndroidBTProxyAccessor, public AccessorCore<SimBTProxy> {
public:
    using AccessorCore::AccessorCore;
    Status getAndroidBTProxyIBinder(sp<interfaces::IAndroidBTProxy>* service) override {
        return handOut(service);
    }
};

class NetProxyAccessor : public catalog::BnAndroidNetProxyAccessor,
                         public AccessorCore<SimNetProxy> {
public:
    using AccessorCore::AccessorCore;
    Status getAndroidNetProxyBinder(sp<interfaces::IAndroidNetProxy>* service) override {
        return handOut(service);
    }
};

class BasicUtilsAccessor : public catalog::BnBasicUtilsAccessor,
                           public AccessorCore<SimBasicUtils> {
public:
    using AccessorCore::AccessorCore;
    Status getBasicUtilsBinder(sp<interfaces::IBasicUtils>* service) override {
        return handOut(service);
    }
};

class SimProxyAccessor : public catalog::BnSimProxyAccessor,
                         public AccessorCore<SimDirectiveProxy> {
public:
    using AccessorCore::AccessorCore;
    Status getSimProxyIBinder(sp<interfaces::ISimProxy>* service) override {
        return handOut(service);
    }
};

// Leaves *mode alone for an unknown text. Simulation::run then matches no built-in command and
// answers "unknown command: accessor".
bool parseMode(const std::string& text, AccessorMode* mode) {
    if (text == "serve") {
        *mode = AccessorMode::Serve;
    } else if (text == "fail") {
        *mode = AccessorMode::Fail;
    } else if (text == "null") {
        *mode = AccessorMode::NullService;
    } else {
        return false;
    }
    return true;
}

// Everything the process serves; built once and kept until exit.
struct Simulation {
    // The four services must stay declared above the accessors: members are initialized in
    // declaration order, and the constructor passes these pointers on.
    sp<SimBTProxy> bt = new SimBTProxy();
    sp<SimNetProxy> net = new SimNetProxy();
    sp<SimBasicUtils> basic = new SimBasicUtils();
    sp<SimDirectiveProxy> directives = new SimDirectiveProxy();
    sp<BTProxyAccessor> btAccessor;
    sp<NetProxyAccessor> netAccessor;
    sp<BasicUtilsAccessor> basicAccessor;
    sp<SimProxyAccessor> simAccessor;

    explicit Simulation(AccessorMode mode)
        : btAccessor(new BTProxyAccessor("bt", bt, mode)),
          netAccessor(new NetProxyAccessor("net", net, mode)),
          basicAccessor(new BasicUtilsAccessor("basic", basic, mode)),
          simAccessor(new SimProxyAccessor("sim", directives, mode)) {}

    // Each built-in command is tested together with its operand count, and a mismatch falls
    // through to the service lookup. So {"fail", "bt.connectGatt"} ends as "unknown command:
    // fail". reply must not be null; it is filled on success and on refusal.
    bool run(const std::vector<std::string>& words, std::string* reply) {
        if (words.empty()) {
            *reply = "empty command";
            return false;
        }
        const std::string& head = words[0];
        std::vector<std::string> rest(words.begin() + 1, words.end());
        if (head == "journal") {
            if (rest.size() == 1 && rest[0] == "clear") {
                simContext().journal.clear();
                *reply = "cleared";
                return true;
            }
            // Each entry ends with a newline, which lets the client split the answer back into
            // lines. An empty journal gives an empty answer and still counts as done.
            reply->clear();
            for (const std::string& line : simContext().journal.lines()) {
                *reply += line;
                *reply += '\n';
            }
            return true;
        }
        if (head == "drain") {
            simContext().callbacks.drain();
            *reply = "drained";
            return true;
        }
        long long code = 0;
        // One call fails when no count is given. {"fail", "bt.connectGatt", "-5", "2"} arms
        // exception code -5 for two calls.
        long long count = 1;
        if (head == "fail" && (rest.size() == 2 || rest.size() == 3) && parseInt(rest[1], &code) &&
            (rest.size() == 2 || parseInt(rest[2], &count))) {
            simContext().faults.inject(rest[0], static_cast<int32_t>(code),
                                       static_cast<int>(count));
            *reply = "armed";
            return true;
        }
        if ((head == "hold" || head == "release") && rest.size() == 1) {
            if (head == "hold") {
                simContext().faults.hold(rest[0]);
            } else {
                simContext().faults.release(rest[0]);
            }
            *reply = head == "hold" ? "held" : "released";
            return true;
        }
        AccessorMode mode = AccessorMode::Serve;
        if (head == "accessor" && rest.size() == 2 && parseMode(rest[1], &mode)) {
            if (rest[0] == "bt") {
                btAccessor->setMode(mode);
            } else if (rest[0] == "net") {
                netAccessor->setMode(mode);
            } else if (rest[0] == "basic") {
                basicAccessor->setMode(mode);
            } else if (rest[0] == "sim") {
                simAccessor->setMode(mode);
            } else {
                *reply = "unknown accessor: " + rest[0];
                return false;
            }
            *reply = "set";
            return true;
        }
        // Bare pointers are enough here, as the map lives for this one call and the sp members
        // keep the services alive. Only the words after the first are passed on: "bt set connId 7"
        // reaches SimBTProxy::command as {"set", "connId", "7"}.
        std::map<std::string, Scriptable*> services = {{"bt", bt.get()},
                                                       {"net", net.get()},
                                                       {"basic", basic.get()},
                                                       {"sim", directives.get()}};
        auto service = services.find(head);
        if (service != services.end()) {
            return service->second->command(rest, reply);
        }
        *reply = "unknown command: " + head;
        return false;
    }
};

class ControlService : public android::BBinder {
public:
    // The pointer is not owned; startQuilletServices never deletes the Simulation, so it stays
    // valid for as long as the process serves calls.
    explicit ControlService(Simulation* simulation) : mSimulation(simulation) {}

    const String16& getInterfaceDescriptor() const override { return mDescriptor; }

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code != kControlRunCommand) {
            // Other codes, such as the standard query for the interface name, are left to the base
            // class.
            return BBinder::onTransact(code, data, reply, flags);
        }
        // The interface token is at the front of the parcel, so it has to be read before the count
        // and the words.
        if (!data.enforceInterface(mDescriptor)) {
            return android::BAD_TYPE;
        }
        int32_t count = 0;
        status_t result = data.readInt32(&count);
        if (result != android::OK) {
            return result;
        }
        // Checked before the loop so that a wrong count cannot make it run on: 64 words pass, 65
        // do not. Zero passes too and is answered by run with "empty command".
        if (count < 0 || count > kControlMaxWords) {
            return android::BAD_VALUE;
        }
        std::vector<std::string> words;
        for (int32_t i = 0; i < count; ++i) {
            String16 word;
            result = data.readString16(&word);
            if (result != android::OK) {
                return result;
            }
            words.emplace_back(android::String8(word).c_str());
        }
        std::string answer;
        // A refused command is still a successful transaction, carrying 1 and the reason. Error
        // statuses are kept for parcels that could not be read or written, so the client can tell
        // the two apart.
        bool done = mSimulation->run(words, &answer);
        result = reply->writeInt32(done ? 0 : 1);
        if (result == android::OK) {
            result = reply->writeString16(String16(answer.c_str(), answer.size()));
        }
        return result;
    }

private:
    Simulation* mSimulation;
    const String16 mDescriptor{kControlDescriptor};
};

bool addService(const char* name, const sp<android::IBinder>& binder) {
    status_t result = android::defaultServiceManager()->addService(String16(name), binder);
    if (result != android::OK) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "addService:name=%s,result=%d", name, result);
        return false;
    }
    return true;
}

} // namespace

bool startQuilletServices(const QuilletServicesOptions& options) {
    // Set on the first call and never reset, so a second call returns false whatever its options
    // are.
    static Simulation* simulation = nullptr;
    if (simulation != nullptr) {
        return false;
    }
    simulation = new Simulation(options.accessorMode);
    // The result is dropped: the shared context is reached here once before the binder threads
    // start and the services can be called.
    simContext();
    // Threads are started before the names are registered, so that a client can be served as soon
    // as it finds one.
    android::ProcessState::self()->startThreadPool();
    bool ok = true;
    if (options.btProxy) {
        // The call stands to the left of && so that it runs even after an earlier failure; one
        // name that cannot be registered does not keep the others out.
        ok = addService("QuilletAndroidBTProxyService", simulation->btAccessor) && ok;
    }
    if (options.netProxy) {
        ok = addService("QuilletAndroidNetProxyService", simulation->netAccessor) && ok;
    }
    if (options.basicUtils) {
        ok = addService("QuilletBasicUtilsService", simulation->basicAccessor) && ok;
    }
    if (options.simProxy) {
        ok = addService("QuilletSimProxyService", simulation->simAccessor) && ok;
    }
    return addService(kQuilletSimControlName, new ControlService(simulation)) && ok;
}

// Blocks in the binder thread pool after a successful start. It returns 1 at once when a
// registration failed or the services had been started before.
int runQuilletServices(const QuilletServicesOptions& options) {
    if (!startQuilletServices(options)) {
        return 1;
    }
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

} // namespace sim
} // namespace kiro
