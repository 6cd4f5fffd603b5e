/*
 * Packs requests to the agent's control binder into parcels, sends them as blocking transactions
 * and unpacks the replies. Parcels carry no field names, so the order of writes and reads here is
 * the protocol and must match the receiving side. The event helpers flatten their arguments into a
 * list of EventArg and all go through sendEvent, while the wait methods repeat a query until it
 * holds or time runs out. The object keeps no state but the binder, so each query asks the agent
 * afresh.
 */
#include <corvel_agent_sim/CorvelAgentControl.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <utils/String16.h>
#include <utils/String8.h>

using android::OK;
using android::Parcel;
using android::sp;
using android::String16;
using android::String8;

namespace kiro {
namespace sim {

namespace {

// The condition is tested before the deadline, so a timeout of 0 still gives it one try. The time
// spent inside `done` is not interrupted, so a slow transaction can carry the wait past
// timeout_ms.
bool pollUntil(const std::function<bool()>& done, int timeout_ms) {
    // A steady clock keeps the wait's length independent of changes to the system time.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        usleep(5000);
    }
}

// Each byte takes a whole int32 and is widened without sign, so 0xff is sent as 255.
void appendBytes(std::vector<EventArg>* args, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) args->push_back(EventArg::int32(bytes[i]));
}

// Any negative field means the real size: -1 with 3 bytes gives 3. A field of 0 is sent as 0 even
// when bytes follow.
int32_t fieldOr(int32_t field, size_t size) {
    return field >= 0 ? field : static_cast<int32_t>(size);
}

}  // namespace

std::unique_ptr<CorvelAgentControl> CorvelAgentControl::connect() {
    const sp<android::IServiceManager> sm = android::defaultServiceManager();
    if (sm == nullptr) return nullptr;
    sp<android::IBinder> control = sm->getService(String16(kCorvelAgentControlName));
    if (control == nullptr) return nullptr;
    return std::make_unique<CorvelAgentControl>(control);
}

// The binder must not be null, since the methods call through it unchecked; connect() tests for
// that before constructing.
CorvelAgentControl::CorvelAgentControl(sp<android::IBinder> control)
    : mControl(std::move(control)) {}

// A failed transaction or an unreadable count gives an empty list, and a line that cannot be read
// ends the list early with the lines before it kept.
std::vector<std::string> CorvelAgentControl::journal() {
    Parcel data;
    Parcel reply;
    std::vector<std::string> lines;
    if (mControl->transact(JOURNAL, data, &reply) != OK) return lines;
    int32_t count = 0;
    if (reply.readInt32(&count) != OK) return lines;
    for (int32_t i = 0; i < count; ++i) {
        String16 line;
        if (reply.readString16(&line) != OK) break;
        lines.emplace_back(String8(line).c_str());
    }
    return lines;
}

void CorvelAgentControl::clearJournal() {
    Parcel data;
    Parcel reply;
    // The call is not one-way, so it returns after the other side has handled it. Its status is
    // dropped, as in the setters below.
    mControl->transact(CLEAR_JOURNAL, data, &reply);
}

// Fetches the whole journal again for each try, so `done` may run many times and can also see an
// empty list when the transaction fails.
bool CorvelAgentControl::waitForJournal(
    const std::function<bool(const std::vector<std::string>&)>& done, int timeout_ms) {
    return pollUntil([&] { return done(journal()); }, timeout_ms);
}

bool CorvelAgentControl::waitForEntry(const std::string& entry, size_t count, int timeout_ms) {
    return waitForJournal(
        [&](const std::vector<std::string>& lines) {
            // At least `count`, not exactly: further matching entries may arrive between two
            // polls. A count of 0 holds on the first try.
            return static_cast<size_t>(std::count(lines.begin(), lines.end(), entry)) >= count;
        },
        timeout_ms);
}

// -1 marks a failed transaction and so stays distinct from 0, which means no binder is registered.
int32_t CorvelAgentControl::registered(AgentModule module) {
    Parcel data;
    Parcel reply;
    data.writeInt32(static_cast<int32_t>(module));
    if (mControl->transact(REGISTERED, data, &reply) != OK) return -1;
    return reply.readInt32();
}

std::vector<std::string> CorvelAgentControl::callbackDescriptors(AgentModule module) {
    Parcel data;
    Parcel reply;
    data.writeInt32(static_cast<int32_t>(module));
    std::vector<std::string> descriptors;
    if (mControl->transact(CALLBACK_DESCRIPTORS, data, &reply) != OK) return descriptors;
    // This form of readInt32 gives 0 when nothing can be read, so the loop is skipped and the list
    // stays empty.
    const int32_t count = reply.readInt32();
    for (int32_t i = 0; i < count; ++i) {
        String16 descriptor;
        if (reply.readString16(&descriptor) != OK) break;
        descriptors.emplace_back(String8(descriptor).c_str());
    }
    return descriptors;
}

bool CorvelAgentControl::waitForRegistered(AgentModule module, int32_t count, int timeout_ms) {
    // A failed query gives -1, which is below any count from 0 up, so polling goes on until the
    // agent answers or the deadline passes.
    return pollUntil([&] { return registered(module) >= count; }, timeout_ms);
}

void CorvelAgentControl::setKeelToken(const std::string& token, int32_t length_claim) {
    Parcel data;
    Parcel reply;
    // The text is converted from UTF-8 to UTF-16, and the length claim follows as a separate
    // field, so the two can disagree.
    data.writeString16(String16(token.c_str()));
    data.writeInt32(length_claim);
    mControl->transact(SET_KEEL_TOKEN, data, &reply);
}

void CorvelAgentControl::setAdapterState(int32_t state) {
    Parcel data;
    Parcel reply;
    data.writeInt32(state);
    mControl->transact(SET_ADAPTER_STATE, data, &reply);
}

void CorvelAgentControl::setBondState(int32_t state) {
    Parcel data;
    Parcel reply;
    data.writeInt32(state);
    mControl->transact(SET_BOND_STATE, data, &reply);
}

void CorvelAgentControl::setKestoAddress(const Bda& address) {
    Parcel data;
    Parcel reply;
    // Six int32 values without a leading count, because the array's length is fixed by its type.
    for (uint8_t b : address) data.writeInt32(b);
    mControl->transact(SET_KESTO_ADDRESS, data, &reply);
}

void CorvelAgentControl::setKestoUuids(const std::vector<uint16_t>& uuids) {
    Parcel data;
    Parcel reply;
    // The list varies in length, so the count goes first. Each UUID then takes a full int32,
    // 0xfe2c being sent as 65068.
    data.writeInt32(static_cast<int32_t>(uuids.size()));
    for (uint16_t uuid : uuids) data.writeInt32(uuid);
    mControl->transact(SET_KESTO_UUIDS, data, &reply);
}

void CorvelAgentControl::failCode(uint32_t code, int32_t status) {
    Parcel data;
    Parcel reply;
    data.writeInt32(static_cast<int32_t>(code));
    data.writeInt32(status);
    mControl->transact(FAIL_CODE, data, &reply);
}

// Writes module, code and argument count, then a kind and a value for each argument. The call
// blocks until the control replies, so the result already covers the deliveries.
EventResult CorvelAgentControl::sendEvent(AgentModule module, uint32_t code,
                                          const std::vector<EventArg>& args) {
    Parcel data;
    Parcel reply;
    data.writeInt32(static_cast<int32_t>(module));
    data.writeInt32(static_cast<int32_t>(code));
    data.writeInt32(static_cast<int32_t>(args.size()));
    for (const EventArg& arg : args) {
        // The kind must come before its value, since it tells the reader whether an int32 or a
        // String16 follows.
        data.writeInt32(static_cast<int32_t>(arg.kind));
        if (arg.kind == EventArg::Kind::String16) {
            data.writeString16(String16(arg.text.c_str()));
        } else {
            data.writeInt32(arg.value);
        }
    }
    EventResult result;
    // First holds the status of the call to the control itself. If that fails, the result returns
    // with delivered 0 and no reply; otherwise the field is overwritten below with the status of
    // the event's own delivery.
    result.status = mControl->transact(SEND_EVENT, data, &reply);
    if (result.status != OK) return result;
    // These four reads must keep this order. The flag travels as an int32, and the reply value is
    // read even when the flag is 0.
    result.delivered = reply.readInt32();
    result.status = reply.readInt32();
    result.hasReply = reply.readInt32() != 0;
    result.reply = reply.readInt32();
    return result;
}

EventResult CorvelAgentControl::vexoMessage(const std::string& topic,
                                            const std::vector<uint8_t>& data,
                                            int32_t size_field) {
    // Topic "t" with bytes {0x0a, 0xff} becomes "t", 2, 10, 255. A size_field of 5 would replace
    // only the 2.
    std::vector<EventArg> args{EventArg::string16(topic),
                               EventArg::int32(fieldOr(size_field, data.size()))};
    appendBytes(&args, data.data(), data.size());
    return sendEvent(AgentModule::Vexo, 1, args);
}

EventResult CorvelAgentControl::vexoState(int32_t state) {
    // Event codes are numbered per module, so 2 here and 2 for Btle are different events; module
    // and code have to be changed together.
    return sendEvent(AgentModule::Vexo, 2, {EventArg::int32(state)});
}

EventResult CorvelAgentControl::btleAdapterState(int32_t state) {
    return sendEvent(AgentModule::Btle, 1, {EventArg::int32(state)});
}

// The order is address, RSSI, length, data. With 3 data bytes that makes 6 + 1 + 1 + 3 = 11
// arguments.
EventResult CorvelAgentControl::btleScanResult(const Bda& address, int32_t rssi,
                                               const std::vector<uint8_t>& data,
                                               int32_t length_field) {
    std::vector<EventArg> args;
    appendBytes(&args, address.data(), address.size());
    args.push_back(EventArg::int32(rssi));
    args.push_back(EventArg::int32(fieldOr(length_field, data.size())));
    appendBytes(&args, data.data(), data.size());
    return sendEvent(AgentModule::Btle, 2, args);
}

EventResult CorvelAgentControl::btleBondState(const Bda& address, int32_t new_state,
                                              int32_t prev_state) {
    std::vector<EventArg> args;
    appendBytes(&args, address.data(), address.size());
    // The new state goes before the previous one. Both are plain int32 values, so swapping them
    // would go unnoticed here.
    args.push_back(EventArg::int32(new_state));
    args.push_back(EventArg::int32(prev_state));
    return sendEvent(AgentModule::Btle, 3, args);
}

EventResult CorvelAgentControl::kiroServiceConnection(int32_t state) {
    return sendEvent(AgentModule::Kiro, 1, {EventArg::int32(state)});
}

EventResult CorvelAgentControl::kiroAccessoryState(const KiroPeer& peer, int32_t state,
                                                   int32_t status) {
    // The peer's 8 bytes come first, without a length, followed by state and status: 10 arguments
    // in all.
    std::vector<EventArg> args;
    appendBytes(&args, peer.data(), peer.size());
    args.push_back(EventArg::int32(state));
    args.push_back(EventArg::int32(status));
    return sendEvent(AgentModule::Kiro, 2, args);
}

EventResult CorvelAgentControl::kiroMessageSent(const KiroPeer& peer, int32_t status) {
    std::vector<EventArg> args;
    appendBytes(&args, peer.data(), peer.size());
    args.push_back(EventArg::int32(status));
    return sendEvent(AgentModule::Kiro, 3, args);
}

// The size sits between the peer and the data. With 2 bytes that gives 8 + 1 + 2 = 11 arguments;
// with no data the list ends at the size, 0 by default.
EventResult CorvelAgentControl::kiroMessage(const KiroPeer& peer, const std::vector<uint8_t>& data,
                                            int32_t size_field) {
    std::vector<EventArg> args;
    appendBytes(&args, peer.data(), peer.size());
    args.push_back(EventArg::int32(fieldOr(size_field, data.size())));
    appendBytes(&args, data.data(), data.size());
    return sendEvent(AgentModule::Kiro, 4, args);
}

}  // namespace sim
}  // namespace kiro
