// The test and demo side of a simulated Corvel agent running in another process (or this one):
// reads its journal of received requests, changes its answers, and makes it send events to the
// callback binders that the bridges registered with it.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <binder/IBinder.h>

namespace kiro {
namespace sim {

// The agent registers under this name, its control under kCorvelAgentControlName.
constexpr char kCorvelAgentServiceName[] = "com.talvane.corvel.CorvelAgentSystemService";
constexpr char kCorvelAgentControlName[] = "sim.corvel_agent.control";

// Whose callback binders an event goes to: those registered with code 101, 201 or 301.
enum class AgentModule : int32_t {
    Vexo = 1,
    Btle = 2,
    Kiro = 3,
};

// One field of an event parcel, written in order: an int32 or a String16.
struct EventArg {
    enum class Kind : int32_t { Int32 = 0, String16 = 1 };
    Kind kind = Kind::Int32;
    int32_t value = 0;
    std::string text;

    static EventArg int32(int32_t v) { return EventArg{Kind::Int32, v, {}}; }
    static EventArg string16(std::string s) { return EventArg{Kind::String16, 0, std::move(s)}; }
};

// What sending one event to every registered callback binder of a module gave.
struct EventResult {
    int32_t delivered = 0;  // callback binders whose transaction succeeded
    int32_t status = 0;     // transport status of the last transaction (0 when none was sent)
    bool hasReply = false;  // the last reply held an int32
    int32_t reply = 0;      // that int32 (the bridges answer their status this way)
};

using Bda = std::array<uint8_t, 6>;
using KiroPeer = std::array<uint8_t, 8>;

class CorvelAgentControl {
public:
    // The control of the agent in this sandbox, waiting up to the service manager's limit for
    // it to appear; null when it never does.
    static std::unique_ptr<CorvelAgentControl> connect();

    explicit CorvelAgentControl(android::sp<android::IBinder> control);

    // One line per request the agent received, oldest first (see CorvelAgentSim.h).
    std::vector<std::string> journal();
    void clearJournal();
    // Polls the journal until `done` holds for it; false after timeout_ms.
    bool waitForJournal(const std::function<bool(const std::vector<std::string>&)>& done,
                        int timeout_ms = 10000);
    // Waits until `entry` is in the journal `count` times.
    bool waitForEntry(const std::string& entry, size_t count = 1, int timeout_ms = 10000);

    // Callback binders currently registered for the module.
    int32_t registered(AgentModule module);
    bool waitForRegistered(AgentModule module, int32_t count = 1, int timeout_ms = 10000);
    // The interface descriptor each of those callback binders answers with.
    std::vector<std::string> callbackDescriptors(AgentModule module);

    // Answers to the requests that read a reply. A length_claim of -1 sends the token's own
    // length; any other value is sent as the length instead, characters unchanged.
    void setKeelToken(const std::string& token, int32_t length_claim = -1);
    void setAdapterState(int32_t state);
    void setBondState(int32_t state);
    void setKestoAddress(const Bda& address);
    void setKestoUuids(const std::vector<uint16_t>& uuids);
    // Requests with this code fail with `status` (a status_t) from now on; 0 lets them pass.
    void failCode(uint32_t code, int32_t status);

    EventResult sendEvent(AgentModule module, uint32_t code, const std::vector<EventArg>& args);

    // The events of each bridge in their wire form. Size and length fields default to the
    // number of bytes; another value is sent instead, with the bytes unchanged.
    EventResult vexoMessage(const std::string& topic, const std::vector<uint8_t>& data,
                            int32_t size_field = -1);
    EventResult vexoState(int32_t state);
    EventResult btleAdapterState(int32_t state);
    EventResult btleScanResult(const Bda& address, int32_t rssi, const std::vector<uint8_t>& data,
                               int32_t length_field = -1);
    EventResult btleBondState(const Bda& address, int32_t new_state, int32_t prev_state);
    EventResult kiroServiceConnection(int32_t state);
    EventResult kiroAccessoryState(const KiroPeer& peer, int32_t state, int32_t status);
    EventResult kiroMessageSent(const KiroPeer& peer, int32_t status);
    EventResult kiroMessage(const KiroPeer& peer, const std::vector<uint8_t>& data,
                            int32_t size_field = -1);

    enum Code : uint32_t {
        JOURNAL = 1,
        CLEAR_JOURNAL,
        REGISTERED,
        SET_KEEL_TOKEN,
        SET_ADAPTER_STATE,
        SET_BOND_STATE,
        SET_KESTO_ADDRESS,
        SET_KESTO_UUIDS,
        FAIL_CODE,
        SEND_EVENT,
        CALLBACK_DESCRIPTORS,
    };

    android::sp<android::IBinder> binder() const { return mControl; }

private:
    android::sp<android::IBinder> mControl;
};

}  // namespace sim
}  // namespace kiro
