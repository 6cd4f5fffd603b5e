// A throw-away device tree with an emulated eMMC, and a way to run the unchanged health tool on
// it: in a private mount namespace the tree is bound over /sys/block and /dev/block, and a
// preloaded interposer answers the MMC ioctls on the emulated node from a card model.
#pragma once

#include "emmc_sim/CardConfig.h"

#include <optional>
#include <string>
#include <vector>

namespace emmc_sim {

struct BlockDevice {
    std::string name = "mmcblk0";
    bool sdCard = false;                   // SD cards carry device/scr; their node has no card
    std::optional<std::string> productName; // device/name; missing when empty
    std::optional<std::string> manfid;      // device/manfid; missing when empty
    bool node = true;                       // whether /dev/block/<name> exists
};

struct DeviceSetup {
    CardConfig card;
    std::vector<BlockDevice> devices;

    // One eMMC at mmcblk0 with the given family's counters, a product name of that family and
    // a manufacturer id.
    static DeviceSetup forFamily(int family);
};

// The product name and manufacturer id that forFamily() gives each family.
std::string familyProductName(int family);
std::string familyManfid(int family);

struct RunResult {
    int exitStatus = -1;              // exit code, or 128 + signal
    std::string out;                  // stdout (empty when not captured)
    std::string err;                  // stderr (empty when not captured)
    std::vector<std::string> journal; // the card's journal of this run
    std::string failure;              // why the run could not be made, empty when it was
};

class EmulatedEmmc {
public:
    // Lays out the tree under a fresh directory of $TMPDIR (or /tmp). Check ok() afterwards.
    explicit EmulatedEmmc(const DeviceSetup& setup);
    ~EmulatedEmmc();
    EmulatedEmmc(const EmulatedEmmc&) = delete;
    EmulatedEmmc& operator=(const EmulatedEmmc&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& root() const { return root_; }

    // Runs tool with args over the tree. With capture, stdout and stderr are collected; without,
    // the tool writes to this process's own. The environment is passed on (with LD_PRELOAD set).
    RunResult run(const std::string& tool, const std::vector<std::string>& args,
                  const std::string& interposer, bool capture = true) const;

    // True when this process may make a private mount namespace over the tree (root, and the
    // kernel allows it); otherwise why not.
    static bool available(std::string* reason);

private:
    std::string root_;
    std::string error_;
};

} // namespace emmc_sim
