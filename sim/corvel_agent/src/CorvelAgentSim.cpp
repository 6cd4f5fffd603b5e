/*
 * Plays the agent's side of a binder interface: it decodes incoming requests, writes each as a
 * line of text to a journal, and answers those that want data from settings that can change while
 * it runs. CorvelAgentSim::onTransact is the way in for requests; registerCallback keeps the
 * callback binders that sendEvent later transacts to. A second binder, ControlService, offers the
 * same object's methods to another process. Journal, callbacks, failures and settings are shared
 * between threads under mLock, which is released before any outgoing transaction.
 * publishCorvelAgent has to run before clients can look up either binder.
 */
#include <corvel_agent_sim/CorvelAgentSim.h>

#include <stdio.h>

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <utils/String16.h>
#include <utils/String8.h>

using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::String8;

namespace kiro {
namespace sim {

namespace {

// The request codes the bridges send.
enum : uint32_t {
    // isKnown tests the 2xx and 3xx codes by numeric range, so a code added or moved here has to
    // be checked against those ranges too.
    VEXO_REGISTER_CALLBACK = 101,
    VEXO_SUBSCRIBE = 103,
    KEEL_GET_TOKEN = 401,
    BTLE_REGISTER_CALLBACK = 201,
    BTLE_START_SCAN = 203,
    BTLE_STOP_SCAN = 204,
    BTLE_SET_LINK_KEY = 205,
    BTLE_GET_BOND_STATE = 206,
    BTLE_GET_KESTO_ADDRESS = 207,
    BTLE_GET_KESTO_UUIDS = 208,
    BTLE_GET_ADAPTER_STATE = 209,
    BTLE_REMOVE_BOND = 210,
    KIRO_REGISTER_CALLBACK = 301,
    KIRO_PEER_AVAILABLE = 303,
    KIRO_CONNECT = 304,
    KIRO_DISCONNECT = 305,
    KIRO_SEND_MESSAGE = 306,
};

// Reads `count` int32 values, each meant to carry one byte, as journal text. False when the
// parcel ends first.
bool readByteText(const Parcel& data, size_t count, std::string* out) {
    for (size_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (data.readInt32(&value) != OK) return false;
        char text[16];
        if (value >= 0 && value <= 255) {
            // Two digits per byte and no separator: 0, 10, 255 becomes 000aff.
            snprintf(text, sizeof(text), "%02x", value);
        } else {
            // A value that is no byte stays visible in decimal: 256 gives <256> and -1 gives <-1>,
            // where a cast would show 00 and ff. The longest case, <-2147483648>, still fits the
            // buffer.
            snprintf(text, sizeof(text), "<%d>", value);
        }
        out->append(text);
    }
    return true;
}

// Each byte goes out as its own int32, the layout readByteText reads. No count is written, so a
// caller with variable data writes it first.
void writeBytes(Parcel* reply, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) reply->writeInt32(bytes[i]);
}

// Largest count a request may claim: every item takes at least one int32 of what remains.
bool countFits(const Parcel& data, int32_t count, size_t ints_per_item) {
    // The sign is tested before the cast, which would turn -1 into a huge size. With 12 bytes left
    // and two ints per item, 3 ints remain: a count of 1 needs 2 and fits, a count of 2 needs 4
    // and does not.
    return count >= 0 &&
           static_cast<size_t>(count) * ints_per_item <= data.dataAvail() / sizeof(int32_t);
}

bool describeFields(uint32_t code, const Parcel& data, std::string* line);

// Describes one request for the journal; false when it is malformed. The agent reads each
// request field by field, so anything left after the last field means the sender's layout is
// not the agent's, and the request is as malformed as one that ends too early.
bool describe(uint32_t code, const Parcel& data, std::string* line) {
    // The order matters: describeFields moves the read position, and only then does dataAvail tell
    // what was left over.
    return describeFields(code, data, line) && data.dataAvail() == 0;
}

// Appends while it reads, so after false the line may hold part of the fields; onTransact then
// builds the line anew from the code.
bool describeFields(uint32_t code, const Parcel& data, std::string* line) {
    switch (code) {
        case VEXO_SUBSCRIBE: {
            String16 topic;
            if (data.readString16(&topic) != OK) return false;
            line->append(" ").append(String8(topic).c_str());
            return true;
        }
        case BTLE_SET_LINK_KEY: {
            line->append(" ");
            if (!readByteText(data, 6, line)) return false;
            String16 name;
            if (data.readString16(&name) != OK) return false;
            line->append(" ").append(String8(name).c_str()).append(" ");
            if (!readByteText(data, 16, line)) return false;
            int32_t count = 0;
            // The count is of pairs, hence two ints per item. Two pairs 18 00 and 18 0a come out
            // as "2 1800,180a"; a count of 0 leaves just "0 ".
            if (data.readInt32(&count) != OK || !countFits(data, count, 2)) return false;
            line->append(" ").append(std::to_string(count)).append(" ");
            for (int32_t i = 0; i < count; ++i) {
                if (i > 0) line->append(",");
                if (!readByteText(data, 2, line)) return false;
            }
            return true;
        }
        case BTLE_GET_BOND_STATE:
        case BTLE_REMOVE_BOND:
        case KIRO_PEER_AVAILABLE:
            line->append(" ");
            return readByteText(data, 6, line);
        case KIRO_CONNECT:
        case KIRO_DISCONNECT:
            line->append(" ");
            return readByteText(data, 8, line);
        case KIRO_SEND_MESSAGE: {
            line->append(" ");
            if (!readByteText(data, 8, line)) return false;
            int32_t length = 0;
            // The length counts payload bytes, each sent as one int32, so one int per item. It is
            // checked before the loop that trusts it for its number of reads.
            if (data.readInt32(&length) != OK || !countFits(data, length, 1)) return false;
            line->append(" ").append(std::to_string(length)).append(" ");
            return readByteText(data, static_cast<size_t>(length), line);
        }
        // The known codes that end up here carry no fields, so describe accepts them only with an
        // empty parcel.
        default:
            return true;
    }
}

bool isKnown(uint32_t code) {
    // 202 and 302 are cut out of the ranges because no request above uses them; they are journaled
    // as unknown, not as malformed.
    return (code >= 201 && code <= 210 && code != 202) ||
           (code >= 301 && code <= 306 && code != 302) || code == VEXO_REGISTER_CALLBACK ||
           code == VEXO_SUBSCRIBE || code == KEEL_GET_TOKEN;
}

// The control binder: what CorvelAgentControl calls.
class ControlService : public android::BBinder {
public:
    explicit ControlService(sp<CorvelAgentSim> agent) : mAgent(std::move(agent)) {}

protected:
    // Unpacks arguments in the order the caller must write them and passes them on. It takes no
    // lock itself, since the agent's methods each lock mLock.
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags) override {
        switch (code) {
            case CorvelAgentControl::JOURNAL: {
                const std::vector<std::string> lines = mAgent->journal();
                // The count tells the caller how many strings follow. It matches the loop because
                // lines is a copy, which requests arriving meanwhile cannot change.
                reply->writeInt32(static_cast<int32_t>(lines.size()));
                for (const std::string& line : lines) reply->writeString16(String16(line.c_str()));
                return OK;
            }
            case CorvelAgentControl::CLEAR_JOURNAL:
                mAgent->clearJournal();
                return OK;
            case CorvelAgentControl::REGISTERED:
                reply->writeInt32(mAgent->registered(static_cast<AgentModule>(data.readInt32())));
                return OK;
            case CorvelAgentControl::CALLBACK_DESCRIPTORS: {
                const std::vector<std::string> descriptors =
                    mAgent->callbackDescriptors(static_cast<AgentModule>(data.readInt32()));
                reply->writeInt32(static_cast<int32_t>(descriptors.size()));
                for (const std::string& d : descriptors) reply->writeString16(String16(d.c_str()));
                return OK;
            }
            case CorvelAgentControl::SET_KEEL_TOKEN: {
                String16 token;
                int32_t claim = -1;
                if (data.readString16(&token) != OK || data.readInt32(&claim) != OK) {
                    return android::BAD_VALUE;
                }
                mAgent->setKeelToken(String8(token).c_str(), claim);
                return OK;
            }
            case CorvelAgentControl::SET_ADAPTER_STATE:
                mAgent->setAdapterState(data.readInt32());
                return OK;
            case CorvelAgentControl::SET_BOND_STATE:
                mAgent->setBondState(data.readInt32());
                return OK;
            case CorvelAgentControl::SET_KESTO_ADDRESS: {
                Bda address{};
                for (uint8_t& b : address) b = static_cast<uint8_t>(data.readInt32());
                mAgent->setKestoAddress(address);
                return OK;
            }
            case CorvelAgentControl::SET_KESTO_UUIDS: {
                int32_t count = 0;
                // Checked before the vector is sized, so a count without data behind it gives
                // BAD_VALUE instead of a large allocation.
                if (data.readInt32(&count) != OK || !countFits(data, count, 1)) {
                    return android::BAD_VALUE;
                }
                std::vector<uint16_t> uuids(static_cast<size_t>(count));
                for (uint16_t& u : uuids) u = static_cast<uint16_t>(data.readInt32());
                mAgent->setKestoUuids(uuids);
                return OK;
            }
            case CorvelAgentControl::FAIL_CODE: {
                // Read in a statement of its own because C++ does not fix the order in which
                // arguments are evaluated; two reads inside the call could swap code and status.
                const int32_t failed = data.readInt32();
                mAgent->failCode(static_cast<uint32_t>(failed), data.readInt32());
                return OK;
            }
            case CorvelAgentControl::SEND_EVENT: {
                int32_t module = 0;
                int32_t event = 0;
                int32_t count = 0;
                // Each argument is a kind followed by its value, so at least two ints per item.
                if (data.readInt32(&module) != OK || data.readInt32(&event) != OK ||
                    data.readInt32(&count) != OK || !countFits(data, count, 2)) {
                    return android::BAD_VALUE;
                }
                std::vector<EventArg> args;
                for (int32_t i = 0; i < count; ++i) {
                    int32_t kind = 0;
                    if (data.readInt32(&kind) != OK) return android::BAD_VALUE;
                    // Any kind other than String16 is read as an int32.
                    if (kind == static_cast<int32_t>(EventArg::Kind::String16)) {
                        String16 text;
                        if (data.readString16(&text) != OK) return android::BAD_VALUE;
                        args.push_back(EventArg::string16(String8(text).c_str()));
                    } else {
                        int32_t value = 0;
                        if (data.readInt32(&value) != OK) return android::BAD_VALUE;
                        args.push_back(EventArg::int32(value));
                    }
                }
                const EventResult result = mAgent->sendEvent(static_cast<AgentModule>(module),
                                                             static_cast<uint32_t>(event), args);
                // Four int32 values in fixed order: delivered, status, hasReply, reply. The caller
                // has to read them the same way.
                reply->writeInt32(result.delivered);
                reply->writeInt32(result.status);
                reply->writeInt32(result.hasReply ? 1 : 0);
                reply->writeInt32(result.reply);
                return OK;
            }
            default:
                // BBinder answers the standard transactions, such as the query for the interface
                // descriptor.
                return BBinder::onTransact(code, data, reply, flags);
        }
    }

private:
    // A strong reference, so the agent lives at least as long as its control binder.
    const sp<CorvelAgentSim> mAgent;
};

}  // namespace

CorvelAgentSim::CorvelAgentSim(CorvelAgentConfig config) : mConfig(std::move(config)) {}

std::vector<std::string> CorvelAgentSim::journal() const {
    // The caller gets a copy, which stays valid when the journal grows or is cleared.
    std::lock_guard<std::mutex> guard(mLock);
    return mJournal;
}

void CorvelAgentSim::clearJournal() {
    std::lock_guard<std::mutex> guard(mLock);
    mJournal.clear();
}

int32_t CorvelAgentSim::registered(AgentModule module) const {
    std::lock_guard<std::mutex> guard(mLock);
    // Uses find because operator[] would add an entry and is not available on a const map. A
    // module nobody registered for gives 0.
    const auto found = mCallbacks.find(module);
    return found == mCallbacks.end() ? 0 : static_cast<int32_t>(found->second.size());
}

std::vector<std::string> CorvelAgentSim::callbackDescriptors(AgentModule module) const {
    std::vector<sp<IBinder>> binders;
    {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = mCallbacks.find(module);
        // Copying the strong pointers keeps the binders alive once the lock is gone, even if
        // sendEvent drops one from the list.
        if (found != mCallbacks.end()) binders = found->second;
    }
    // Asked outside the lock: the question is a transaction to the bridge's process.
    std::vector<std::string> descriptors;
    for (const sp<IBinder>& binder : binders) {
        descriptors.emplace_back(String8(binder->getInterfaceDescriptor()).c_str());
    }
    return descriptors;
}

void CorvelAgentSim::setKeelToken(const std::string& token, int32_t length_claim) {
    // Token and claim change under one lock, so the copy onTransact takes never pairs a new token
    // with an old claim.
    std::lock_guard<std::mutex> guard(mLock);
    mConfig.keelToken = token;
    mConfig.keelTokenLengthClaim = length_claim;
}

void CorvelAgentSim::setAdapterState(int32_t state) {
    std::lock_guard<std::mutex> guard(mLock);
    mConfig.adapterState = state;
}

void CorvelAgentSim::setBondState(int32_t state) {
    std::lock_guard<std::mutex> guard(mLock);
    mConfig.bondState = state;
}

void CorvelAgentSim::setKestoAddress(const Bda& address) {
    std::lock_guard<std::mutex> guard(mLock);
    mConfig.kestoAddress = address;
}

void CorvelAgentSim::setKestoUuids(const std::vector<uint16_t>& uuids) {
    std::lock_guard<std::mutex> guard(mLock);
    mConfig.kestoUuids = uuids;
}

void CorvelAgentSim::failCode(uint32_t code, int32_t status) {
    std::lock_guard<std::mutex> guard(mLock);
    // A failure stays in force for every later request with this code until it is set to 0;
    // requests do not use it up.
    if (status == 0) {
        mFailures.erase(code);
    } else {
        mFailures[code] = status;
    }
}

void CorvelAgentSim::record(std::string line) {
    std::lock_guard<std::mutex> guard(mLock);
    mJournal.push_back(std::move(line));
}

// Journals one registration as "101", "101 null" or "101 malformed" (for code 101), and stores the
// binder only in the first case. The parcel is read before locking, as it belongs to this call
// alone.
void CorvelAgentSim::registerCallback(AgentModule module, uint32_t code, const Parcel& data) {
    sp<IBinder> callback;
    const bool read = data.readStrongBinder(&callback) == OK && data.dataAvail() == 0;
    std::lock_guard<std::mutex> guard(mLock);
    std::string line = std::to_string(code);
    if (!read) {
        line += " malformed";
    } else if (callback == nullptr) {
        line += " null";
    } else {
        // A bridge that registers again (after it reconnected) is still one listener.
        std::vector<sp<IBinder>>& list = mCallbacks[module];
        // Compares binder pointers. Registering the same one twice leaves registered() at 1 but
        // adds two journal lines.
        bool known = false;
        for (const sp<IBinder>& b : list) known = known || b == callback;
        if (!known) list.push_back(callback);
    }
    // Appended directly because record would lock mLock a second time, and std::mutex is not
    // recursive. Under the same lock as the list, the line cannot be seen before the callback is
    // stored.
    mJournal.push_back(std::move(line));
}

status_t CorvelAgentSim::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                    uint32_t flags) {
    // Standard transactions that reach this method, such as the descriptor query, are journaled as
    // unknown as well, and then still answered by BBinder.
    if (!isKnown(code)) {
        record(std::to_string(code) + " unknown");
        return BBinder::onTransact(code, data, reply, flags);
    }
    int32_t failure = 0;
    CorvelAgentConfig config;
    {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = mFailures.find(code);
        if (found != mFailures.end()) failure = found->second;
        // Working on a copy lets the reply be written without the lock and from one consistent set
        // of settings.
        config = mConfig;
    }
    switch (code) {
        case VEXO_REGISTER_CALLBACK:
            registerCallback(AgentModule::Vexo, code, data);
            break;
        case BTLE_REGISTER_CALLBACK:
            registerCallback(AgentModule::Btle, code, data);
            break;
        case KIRO_REGISTER_CALLBACK:
            registerCallback(AgentModule::Kiro, code, data);
            break;
        default: {
            std::string line = std::to_string(code);
            // Only the journal shows that a request was malformed; the status and the answer are
            // the same as for a well-formed one.
            if (!describe(code, data, &line)) line = std::to_string(code) + " malformed";
            record(std::move(line));
            break;
        }
    }
    // Comes after journaling and registration, so a request set to fail is still recorded and its
    // callback still stored.
    if (failure != 0) return failure;
    if (reply == nullptr) return OK;

    switch (code) {
        case KEEL_GET_TOKEN: {
            const std::string& token = config.keelToken;
            // A claim of -1 means the true size. Any other value, 0 included, is sent as it is
            // while the bytes stay those of the token: "abc" with a claim of 10 sends 10 and then
            // three values.
            const int32_t length = config.keelTokenLengthClaim != -1
                                       ? config.keelTokenLengthClaim
                                       : static_cast<int32_t>(token.size());
            reply->writeInt32(length);
            writeBytes(reply, reinterpret_cast<const uint8_t*>(token.data()), token.size());
            break;
        }
        case BTLE_GET_BOND_STATE:
            reply->writeInt32(config.bondState);
            break;
        case BTLE_GET_KESTO_ADDRESS:
            writeBytes(reply, config.kestoAddress.data(), config.kestoAddress.size());
            break;
        case BTLE_GET_KESTO_UUIDS:
            reply->writeInt32(static_cast<int32_t>(config.kestoUuids.size()));
            for (uint16_t uuid : config.kestoUuids) {
                // High byte first, one int32 each: 0x180a goes out as 24, 10. The count before it
                // is of uuids, not of bytes.
                reply->writeInt32(uuid >> 8);
                reply->writeInt32(uuid & 0xff);
            }
            break;
        case BTLE_GET_ADAPTER_STATE:
            reply->writeInt32(config.adapterState);
            break;
        // The remaining requests get an empty reply and OK.
        default:
            break;
    }
    return OK;
}

// Transacts to the module's callbacks one after another, in order of registration. delivered
// counts the successes, while status is that of the last target. If the first of two answers 1 and
// the second is dead, the result is delivered 1, status DEAD_OBJECT and still reply 1.
EventResult CorvelAgentSim::sendEvent(AgentModule module, uint32_t code,
                                      const std::vector<EventArg>& args) {
    std::vector<sp<IBinder>> targets;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Copied so that no transaction runs under mLock: a listener may call the agent back while
        // handling the event, and that request needs the lock.
        targets = mCallbacks[module];
    }
    EventResult result;
    for (const sp<IBinder>& target : targets) {
        Parcel data;
        for (const EventArg& arg : args) {
            if (arg.kind == EventArg::Kind::String16) {
                data.writeString16(String16(arg.text.c_str()));
            } else {
                data.writeInt32(arg.value);
            }
        }
        Parcel reply;
        // Flags of 0 make the call wait for the listener, which is what brings back its reply.
        result.status = target->transact(code, data, &reply, 0);
        if (result.status == OK) {
            ++result.delivered;
            int32_t value = 0;
            // hasReply tells a listener that answered 0 from one that wrote nothing, as reply is 0
            // in both cases.
            result.hasReply = reply.readInt32(&value) == OK;
            result.reply = result.hasReply ? value : 0;
        } else if (result.status == android::DEAD_OBJECT) {
            std::lock_guard<std::mutex> guard(mLock);
            std::vector<sp<IBinder>>& list = mCallbacks[module];
            // Searches the live list again, since it may have changed after the copy was taken.
            // The loop ends at the erase, which invalidates the iterator. Other errors leave the
            // listener registered.
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (*it == target) {
                    list.erase(it);
                    break;
                }
            }
        }
    }
    return result;
}

status_t publishCorvelAgent(const sp<CorvelAgentSim>& agent) {
    const sp<android::IServiceManager> sm = android::defaultServiceManager();
    if (sm == nullptr) return android::NO_INIT;
    // The agent goes first, so whoever finds the control can count on the agent being registered.
    // If the second call fails, the first registration is not undone.
    status_t status = sm->addService(String16(kCorvelAgentServiceName), agent);
    if (status != OK) return status;
    status = sm->addService(String16(kCorvelAgentControlName), new ControlService(agent));
    if (status != OK) return status;
    // Pool threads serve requests from here on, leaving the calling thread free for other work
    // before it joins them.
    android::ProcessState::self()->startThreadPool();
    return OK;
}

int runCorvelAgent(CorvelAgentConfig config) {
    // Blocks in joinThreadPool to serve requests; 1 means that publishing failed.
    const sp<CorvelAgentSim> agent = new CorvelAgentSim(std::move(config));
    if (publishCorvelAgent(agent) != OK) return 1;
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}

}  // namespace sim
}  // namespace kiro
