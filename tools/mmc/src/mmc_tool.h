// The command line of tlvn_mmc_utils: finds the eMMC, reads its health, prints or publishes it.
#pragma once

namespace tlvn_mmc {

// Runs one command as main() would and returns the exit status (always 0).
int runTool(int argc, char** argv);

} // namespace tlvn_mmc
