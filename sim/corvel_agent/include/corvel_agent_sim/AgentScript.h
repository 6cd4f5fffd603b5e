// Script lines for driving a simulated Corvel agent from the demo: one command per line, run
// against the agent's control. Numbers take C notation (0x.. for hex); BDA is 12 hex digits,
// PEER 16, HEX any even number of digits or "-" for none; a '#' starts a comment.
//
//   sleep MS                     wait-registered vexo|btle|kiro [TIMEOUT_MS]
//   token TEXT                   adapter-state N              bond-state N
//   vexo.message TOPIC HEX       vexo.state N
//   btle.adapter N               btle.scan BDA RSSI HEX       btle.bond BDA NEW PREV
//   kiro.connection N            kiro.state PEER STATE STATUS
//   kiro.sent PEER STATUS        kiro.message PEER HEX
//   journal                      (prints the agent's journal)
#pragma once

#include <functional>
#include <string>

#include <corvel_agent_sim/CorvelAgentControl.h>

namespace kiro {
namespace sim {

// Runs one command and describes what it did, e.g. "vexo.message delivered=1 reply=0".
using AgentAction = std::function<std::string(CorvelAgentControl&)>;

// Parses one line. True with an empty action for a blank line or a comment; false with a
// reason in `error` for anything malformed.
bool parseAgentCommand(const std::string& line, AgentAction* action, std::string* error);

}  // namespace sim
}  // namespace kiro
