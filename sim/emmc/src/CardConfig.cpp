#include "emmc_sim/CardConfig.h"

#include <tlvn_mmc_vendor_values.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace emmc_sim {
namespace {

// What the vendor reports hold between and after their counters in the emulated card.
constexpr uint8_t kReserved = 0xA5;

struct Counter {
    int family;
    bool writeReport;
    size_t offset;
    size_t size;
    int64_t value;
};

std::string toHex(const Block& block) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(kBlockSize * 2);
    for (uint8_t byte : block) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0xF]);
    }
    return hex;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool fromHex(const std::string& hex, Block* block) {
    if (hex.size() != kBlockSize * 2) return false;
    for (size_t i = 0; i < kBlockSize; ++i) {
        int high = hexDigit(hex[2 * i]);
        int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        (*block)[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

bool parseNumber(const std::string& text, uint32_t* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull || text[0] == '-') return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// The blocks and vendor numbers of a card file, in the order serialize() writes them; a block
// travels as hex, a number as 0x%08x.
struct Field {
    const char* key;
    Block CardConfig::*block;
    uint32_t CardConfig::*number;
};

const Field kFields[] = {
    {"write_report", &CardConfig::writeReport, nullptr},
    {"health_report", &CardConfig::healthReport, nullptr},
    {"ext_csd", &CardConfig::extCsd, nullptr},
    {"family2_write_count_signature", nullptr, &CardConfig::family2WriteCountSignature},
    {"family2_health_signature", nullptr, &CardConfig::family2HealthSignature},
    {"family5_key", nullptr, &CardConfig::family5Key},
    {"family7_request", &CardConfig::family7Request, nullptr},
};

const Field* fieldNamed(const std::string& key) {
    for (const Field& f : kFields) {
        if (key == f.key) return &f;
    }
    return nullptr;
}

} // namespace

CardConfig::CardConfig()
    : family2WriteCountSignature(TLVN_MMC_FAMILY2_WRITE_COUNT_SIGNATURE),
      family2HealthSignature(TLVN_MMC_FAMILY2_HEALTH_SIGNATURE),
      family5Key(TLVN_MMC_FAMILY5_KEY),
      family7Request(Block TLVN_MMC_FAMILY7_REQUEST_BYTES) {
    extCsd[kExtCsdSupportedModes] = kVendorModeSupported;
}

void CardConfig::setField(Block& report, size_t offset, size_t size, int64_t value) const {
    if (size < 1 || size > 4 || offset + size > kBlockSize) return;
    uint32_t bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = static_cast<uint8_t>(bits >> (8 * i));
        report[bigEndian() ? offset + size - 1 - i : offset + i] = byte;
    }
}

CardConfig CardConfig::withCounters(int family) {
    // family, in the write-count report (else the health report), offset, size, value.
    // Within one family no two bytes of these fields are equal and none is zero, and every byte
    // outside them is kReserved, which no field holds: a field read at another offset, with
    // another size or in the other byte order gives a number that no row of the list expects.
    // Most significant bytes stay below 0x80 so that the counters print as positive numbers.
    static const Counter kCounters[] = {
    {1, true, 16, 4, 0x0E33587D}, // Total Write Size in MB, write-count report
    {1, false, 16, 4, 0x23486D13}, // Erase Count Min TLC
    {1, false, 20, 4, 0x385D0328}, // Erase Count Max TLC
    {1, false, 24, 4, 0x4D72183D}, // Erase Count Avg TLC
    {1, false, 32, 4, 0x62082D52}, // Erase Count Min SLC
    {1, false, 36, 4, 0x771D4267}, // Erase Count Max SLC
    {1, false, 40, 4, 0x0D32577C}, // Erase Count Avg SLC
    {2, true, 48, 4, 0x1B40650B}, // Total Write Size in 100MB, write-count report
    {2, false, 4, 4, 0x30557A20}, // Erase Count Max MLC
    {2, false, 8, 4, 0x456A1035}, // Erase Count Avg MLC
    {3, false, 270, 2, 0x284D}, // wFactoryBadBlockCount
    {3, false, 272, 2, 0x7218}, // wRuntimeBadBlockCount
    {3, false, 274, 2, 0x3D62}, // Erase Count Max MLC
    {3, false, 276, 2, 0x082D}, // Erase Count Min MLC
    {3, false, 278, 2, 0x5277}, // Erase Count Avg MLC
    {3, false, 280, 2, 0x1D42}, // wReadReclaimCount
    {3, false, 282, 4, 0x670D3257}, // dSPOCount
    {3, false, 286, 4, 0x7C22476C}, // Total Write Size in 100MB
    {3, false, 290, 4, 0x12375C02}, // dLVDcount
    {3, false, 294, 2, 0x274C}, // wFFUCount
    {3, false, 296, 2, 0x7117}, // wRemainReservedBlockCount
    {3, false, 298, 4, 0x3C61072C}, // dTotalReadSize100MB
    {4, false, 32, 4, 0x355A7F25}, // Number of Reserved Blocks for SLC Mode
    {4, false, 36, 4, 0x4A6F153A}, // Erase Count Max SLC
    {4, false, 40, 4, 0x5F052A4F}, // Erase Count Min SLC
    {4, false, 44, 4, 0x741A3F64}, // Erase Count Avg SLC
    {4, false, 48, 4, 0x0A2F5479}, // Number of Reserved Blocks for MLC Mode
    {4, false, 52, 4, 0x1F44690F}, // Erase Count Max MLC
    {4, false, 56, 4, 0x34597E24}, // Erase Count Min MLC
    {4, false, 60, 4, 0x496E1439}, // Erase Count Avg MLC
    {4, false, 64, 4, 0x5E04294E}, // Number of Reserved Blocks for SLC+MLC Mode
    {4, false, 92, 4, 0x73193E63}, // Cumulative Initialization Count
    {4, false, 96, 4, 0x092E5378}, // Total Write Size in 100MB
    {4, false, 100, 4, 0x1E43680E}, // Cumulative read data size
    {4, false, 104, 4, 0x33587D23}, // Runtime Bad Block Count
    {4, false, 136, 4, 0x486D1338}, // Read Reclaim Count
    {4, false, 140, 4, 0x5D03284D}, // VCC Drop Count
    {5, false, 0, 4, 0x42670D32}, // Avg Erase Count System
    {5, false, 4, 4, 0x577C2247}, // Erase Count Avg SLC
    {5, false, 8, 4, 0x6C12375C}, // Erase Count Avg MLC
    {5, false, 12, 4, 0x02274C71}, // Read Reclaim Count System
    {5, false, 20, 4, 0x173C6107}, // Read Reclaim Count MLC
    {5, false, 24, 4, 0x2C51761C}, // Bad Block Manufacturer
    {5, false, 28, 4, 0x41660C31}, // Bad Block Runtime System
    {5, false, 36, 4, 0x567B2146}, // Bad Block Runtime MLC
    {5, false, 40, 4, 0x6B11365B}, // Patch Trial Count
    {5, false, 44, 4, 0x01264B70}, // Patch Release Date-L
    {5, false, 48, 4, 0x163B6006}, // Patch Release Date-M
    {5, false, 52, 4, 0x2B50751B}, // Patch Release Date-H
    {5, false, 56, 4, 0x40650B30}, // Patch Release Time-L
    {5, false, 60, 4, 0x557A2045}, // Patch Release Time-H
    {5, false, 64, 4, 0x6A10355A}, // Total Write Size in 100MB
    {5, false, 68, 4, 0x7F254A6F}, // VCC Voltage Drop Occurrences
    {5, false, 72, 4, 0x153A5F05}, // VCC Voltage Droop Occurrences
    {5, false, 76, 4, 0x2A4F741A}, // Failures to Recover New Host Data After Power Loss
    {5, false, 80, 4, 0x3F640A2F}, // Recovery Operations after Voltage Droop
    {5, false, 184, 4, 0x54791F44}, // Health Device Level MLC
    {6, false, 0, 4, 0x4F741A3F}, // Erase Count Avg SLC
    {6, false, 4, 4, 0x640A2F54}, // Erase Count Avg MLC
    {6, false, 12, 4, 0x791F4469}, // Read Reclaim Count SLC
    {6, false, 16, 4, 0x0F34597E}, // Read Reclaim Count MLC
    {6, false, 24, 4, 0x24496E14}, // Bad Block Manufacturer
    {6, false, 28, 4, 0x395E0429}, // Bad Block Runtime SLC
    {6, false, 32, 4, 0x4E73193E}, // Bad Block Runtime MLC
    {6, false, 40, 4, 0x63092E53}, // Patch Trial Count
    {6, false, 44, 4, 0x781E4368}, // Patch Release Date-L
    {6, false, 48, 4, 0x0E33587D}, // Patch Release Date-M
    {6, false, 52, 4, 0x23486D13}, // Patch Release Date-H
    {6, false, 56, 4, 0x385D0328}, // Patch Release Time-L
    {6, false, 60, 4, 0x4D72183D}, // Patch Release Time-H
    {6, false, 64, 4, 0x62082D52}, // Total Write Size in 100MB
    {6, false, 68, 4, 0x771D4267}, // VCC Voltage Drop Occurrences
    {6, false, 72, 4, 0x0D32577C}, // VCC Voltage Droop Occurrences
    {6, false, 76, 4, 0x22476C12}, // Failures to Recover New Host Data After Power Loss
    {6, false, 80, 4, 0x375C0227}, // Recovery Operations after Voltage Droop
    {6, false, 152, 4, 0x4C71173C}, // Pre-EOL State SLC
    {6, false, 156, 4, 0x61072C51}, // Pre-EOL State MLC
    {6, false, 160, 4, 0x761C4166}, // Uncorrectable Error Correction Code
    {6, false, 164, 4, 0x0C31567B}, // Current Temperature
    {6, false, 168, 4, 0x21466B11}, // Minimum Temperature
    {6, false, 172, 4, 0x365B0126}, // Maximum Temperature
    {6, false, 212, 2, 0x4B70}, // Number of Sanitize Invoked
    {7, false, 0, 4, 0x5C02274C}, // Erase Cycle Total Max
    {7, false, 4, 4, 0x71173C61}, // Erase Cycle Total Min
    {7, false, 8, 4, 0x072C5176}, // Erase Cycle Total Avg
    {7, false, 12, 4, 0x1C41660C}, // Read Reclaim Count
    {7, false, 16, 4, 0x31567B21}, // Bad Block Init
    {7, false, 20, 4, 0x466B1136}, // Bad Block Runtime
    {7, false, 24, 4, 0x5B01264B}, // Bad Block Remain
    {7, false, 28, 4, 0x70163B60}, // Patch Trial Count
    {7, false, 32, 4, 0x062B5075}, // Patch Release Date
    {7, false, 36, 4, 0x1B40650B}, // Total Write Size in 100MB
    {7, false, 40, 4, 0x30557A20}, // Open Count
    {7, false, 44, 4, 0x456A1035}, // Erase Count Max SLC
    {7, false, 48, 4, 0x5A7F254A}, // Erase Count Min SLC
    {7, false, 52, 4, 0x6F153A5F}, // Erase Count Avg SLC
    {7, false, 56, 4, 0x052A4F74}, // Erase Count Max MLC
    {7, false, 60, 4, 0x1A3F640A}, // Erase Count Min MLC
    {7, false, 64, 4, 0x2F54791F}, // Erase Count Avg MLC
    {7, false, 68, 4, 0x44690F34}, // Patch Success Count
    {7, false, 72, 4, 0x597E2449}, // Read Data (TBR) in 100MB
    {7, false, 76, 4, 0x6E14395E}, // LVD Reset Count
    };
    CardConfig config;
    config.family = family;
    config.writeReport.fill(kReserved);
    config.healthReport.fill(kReserved);
    for (const Counter& c : kCounters) {
        if (c.family != family) continue;
        config.setField(c.writeReport ? config.writeReport : config.healthReport, c.offset, c.size,
                        c.value);
    }
    return config;
}

std::string CardConfig::serialize(const std::vector<std::string>& nodes,
                                  const std::string& journal) const {
    std::ostringstream out;
    char number[16];
    out << "family " << family << "\n";
    for (const std::string& node : nodes) out << "node " << node << "\n";
    if (!journal.empty()) out << "journal " << journal << "\n";
    for (const Field& f : kFields) {
        out << f.key << " ";
        if (f.block != nullptr) {
            out << toHex(this->*f.block);
        } else {
            std::snprintf(number, sizeof(number), "0x%08x", this->*f.number);
            out << number;
        }
        out << "\n";
    }
    for (const Failure& f : failures) {
        out << "fail " << f.opcode << " ";
        if (f.arg) {
            std::snprintf(number, sizeof(number), "0x%08x", *f.arg);
            out << number;
        } else {
            out << "*";
        }
        out << " " << f.error << "\n";
    }
    return out.str();
}

bool CardConfig::parse(const std::string& text, CardConfig* config,
                       std::vector<std::string>* nodes, std::string* journal,
                       std::string* error) {
    CardConfig parsed;
    std::vector<std::string> parsedNodes;
    std::string parsedJournal;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty()) continue;
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        uint32_t number = 0;
        const Field* field = fieldNamed(key);
        if (field != nullptr) {
            bool read = field->block != nullptr ? fromHex(value, &(parsed.*field->block))
                                                : parseNumber(value, &(parsed.*field->number));
            if (!read) return fail(key);
        } else if (key == "family") {
            if (!parseNumber(value, &number) || number < 1 || number > 7) return fail("family");
            parsed.family = static_cast<int>(number);
        } else if (key == "node") {
            if (value.empty()) return fail("node");
            parsedNodes.push_back(value);
        } else if (key == "journal") {
            parsedJournal = value;
        } else if (key == "fail") {
            std::istringstream fields(value);
            std::string opcode, arg, errorCode, extra;
            if (!(fields >> opcode >> arg >> errorCode) || (fields >> extra)) return fail("fail");
            Failure failure;
            uint32_t code = 0;
            if (!parseNumber(opcode, &failure.opcode) || !parseNumber(errorCode, &code) ||
                code == 0 || code > 4095)
                return fail("fail");
            failure.error = static_cast<int>(code);
            if (arg != "*") {
                if (!parseNumber(arg, &number)) return fail("fail");
                failure.arg = number;
            }
            parsed.failures.push_back(failure);
        } else {
            return fail("unknown key '" + key + "'");
        }
    }
    *config = parsed;
    if (nodes) *nodes = parsedNodes;
    if (journal) *journal = parsedJournal;
    return true;
}

} // namespace emmc_sim
