// How the tool reports: errors to stderr and the platform log under one tag.
#pragma once

namespace tlvn_mmc {

constexpr const char* kLogTag = "tlvn_mmc_utils";

// Writes message and a newline to stderr and logs message at error priority.
void reportError(const char* message);

} // namespace tlvn_mmc
