// What an emulated eMMC holds: which vendor family it answers as, its reports and EXT_CSD, the
// vendor values it accepts, and the commands it has been told to fail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emmc_sim {

constexpr size_t kBlockSize = 512;
using Block = std::array<uint8_t, kBlockSize>;

// EXT_CSD byte whose bit 1 says the card offers the vendor-specific mode.
constexpr size_t kExtCsdSupportedModes = 493;
constexpr uint8_t kVendorModeSupported = 0x02;

// A command the card fails on purpose: the first field matches the opcode, the second the
// argument (any argument when empty), and the ioctl then fails with error.
struct Failure {
    uint32_t opcode = 0;
    std::optional<uint32_t> arg;
    int error = 0;
};

struct CardConfig {
    int family = 1;         // 1 to 7, the vendor families the tool knows
    Block writeReport{};    // families 1 and 2: the answer to the write-count request
    Block healthReport{};   // every family: the health (erase) report
    Block extCsd{};         // the real EXT_CSD
    uint32_t family2WriteCountSignature;
    uint32_t family2HealthSignature;
    uint32_t family5Key;
    Block family7Request;   // the vendor request block the card expects before its report
    std::vector<Failure> failures;

    // The vendor values this build of the tool sends, and an EXT_CSD offering vendor mode.
    CardConfig();

    // Families 1 and 2 keep their counters most significant byte first, the others least first.
    bool bigEndian() const { return family == 1 || family == 2; }
    // Stores value in size (1 to 4) bytes at offset of report in the family's byte order.
    void setField(Block& report, size_t offset, size_t size, int64_t value) const;

    // A card of family with a counter no other field could produce in every report field, for
    // tests and demonstrations.
    static CardConfig withCounters(int family);

    // Line-oriented text that parse() reads back; paths of the nodes and the journal come along.
    std::string serialize(const std::vector<std::string>& nodes, const std::string& journal) const;
    static bool parse(const std::string& text, CardConfig* config, std::vector<std::string>* nodes,
                      std::string* journal, std::string* error);
};

} // namespace emmc_sim
