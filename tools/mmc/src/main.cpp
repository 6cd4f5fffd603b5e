/*
 * Hands the arguments to runTool and returns its exit status.
 */
#include "mmc_tool.h"

int main(int argc, char** argv) {
    return tlvn_mmc::runTool(argc, argv);
}
