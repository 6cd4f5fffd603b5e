// A simulated service that the control channel can script.
#pragma once

#include <string>
#include <vector>

namespace kiro {
namespace sim {

class Scriptable {
public:
    virtual ~Scriptable() = default;
    // One control command for this service: args[0] is its verb ("set", "notify" ...), the rest
    // its operands. False for an unknown or malformed command, with the reason in *reply.
    virtual bool command(const std::vector<std::string>& args, std::string* reply) = 0;
};

} // namespace sim
} // namespace kiro
