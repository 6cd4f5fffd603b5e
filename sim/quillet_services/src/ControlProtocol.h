// Wire form of the control service: code 1 carries int32 word count and the words as String16;
// the reply is int32 0 (done) or 1 (refused) and the answer as String16.
#pragma once

#include <cstdint>

namespace kiro {
namespace sim {

constexpr const char* kControlDescriptor = "kiro.sim.IQuilletSimControl";
constexpr uint32_t kControlRunCommand = 1;
constexpr int32_t kControlMaxWords = 64;

} // namespace sim
} // namespace kiro
