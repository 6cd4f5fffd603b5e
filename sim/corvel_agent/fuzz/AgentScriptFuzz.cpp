// Script lines come from files the demo's author writes: any text must parse or be refused,
// never crash.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include <corvel_agent_sim/AgentScript.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string line(reinterpret_cast<const char*>(data), size);
    kiro::sim::AgentAction action;
    std::string error;
    kiro::sim::parseAgentCommand(line, &action, &error);
    return 0;
}
