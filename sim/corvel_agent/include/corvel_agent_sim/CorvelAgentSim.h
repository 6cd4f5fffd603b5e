// A simulated Corvel agent: the far side of the Vexo, Keel, BTLE and Kiro bridges of the pairing
// layer. It answers codes 101, 103, 401, 201 to 210 and 301 to 306 with configurable values,
// keeps a journal of every request, and sends the bridges' callback codes when told to through
// its control binder (CorvelAgentControl). Deterministic: it sends nothing on its own.
//
// Journal lines, bytes as two lower-case hex digits (a wire value outside 0..255 appears as
// "<value>"), lists joined by commas:
//   "101", "201", "301"                    a callback binder registered ("... null" for none)
//   "103 <topic>"                          a subscription
//   "401", "203", "204", "207", "208", "209"
//   "205 <bda> <name> <link key> <count> <uuid,uuid...>"  uuids as four hex digits
//   "206 <bda>", "210 <bda>", "303 <bda>"
//   "304 <peer>", "305 <peer>", "306 <peer> <length> <bytes>"
//   "<code> malformed"                     a request that could not be read
//   "<code> unknown"                       any other code
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>

#include <corvel_agent_sim/CorvelAgentControl.h>

namespace kiro {
namespace sim {

struct CorvelAgentConfig {
    std::string keelToken = "sim-keel-token";
    int32_t keelTokenLengthClaim = -1;  // -1: the token's own length
    int32_t adapterState = 1;           // 1: on, as the bridges read it
    int32_t bondState = 12;
    Bda kestoAddress = {0x00, 0x1a, 0x7d, 0xda, 0x71, 0x13};
    std::vector<uint16_t> kestoUuids = {0xfe2c, 0x180f};
};

class CorvelAgentSim : public android::BBinder {
public:
    explicit CorvelAgentSim(CorvelAgentConfig config = CorvelAgentConfig());

    std::vector<std::string> journal() const;
    void clearJournal();
    int32_t registered(AgentModule module) const;
    // What each callback binder registered for the module names as its interface.
    std::vector<std::string> callbackDescriptors(AgentModule module) const;

    void setKeelToken(const std::string& token, int32_t length_claim);
    void setAdapterState(int32_t state);
    void setBondState(int32_t state);
    void setKestoAddress(const Bda& address);
    void setKestoUuids(const std::vector<uint16_t>& uuids);
    void failCode(uint32_t code, int32_t status);

    // Sends `code` with `args` to every callback binder registered for `module`, without any
    // lock held (the bridge may call the agent back while it handles the event). Binders
    // found dead are forgotten.
    EventResult sendEvent(AgentModule module, uint32_t code, const std::vector<EventArg>& args);

protected:
    android::status_t onTransact(uint32_t code, const android::Parcel& data,
                                 android::Parcel* reply, uint32_t flags) override;

private:
    void record(std::string line);
    void registerCallback(AgentModule module, uint32_t code, const android::Parcel& data);

    mutable std::mutex mLock;
    CorvelAgentConfig mConfig;
    std::vector<std::string> mJournal;
    std::map<AgentModule, std::vector<android::sp<android::IBinder>>> mCallbacks;
    std::map<uint32_t, int32_t> mFailures;
};

// Registers `agent` under kCorvelAgentServiceName and its control under kCorvelAgentControlName
// in the sandbox's service manager, and starts the binder thread pool. OK or the failure.
android::status_t publishCorvelAgent(const android::sp<CorvelAgentSim>& agent);

// A child-process body: publishes an agent with `config` and serves until killed (1 when it
// cannot register).
int runCorvelAgent(CorvelAgentConfig config = CorvelAgentConfig());

}  // namespace sim
}  // namespace kiro
