#include "emmc_sim/CardConfig.h"

#include <tlvn_mmc_vendor_values.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace emmc_sim {
namespace {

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
    // family, in the write-count report (else the health report), offset, size, value
    static const Counter kCounters[] = {
    {1, true, 16, 4, 524288},
    {1, false, 16, 4, 12},
    {1, false, 20, 4, 87},
    {1, false, 24, 4, 40},
    {1, false, 32, 4, 3},
    {1, false, 36, 4, 25},
    {1, false, 40, 4, 11},
    {2, true, 48, 4, 3120},
    {2, false, 4, 4, 210},
    {2, false, 8, 4, 95},
    {3, false, 270, 2, 2},
    {3, false, 272, 2, 1},
    {3, false, 274, 2, 300},
    {3, false, 276, 2, 20},
    {3, false, 278, 2, 150},
    {3, false, 280, 2, 7},
    {3, false, 282, 4, 44},
    {3, false, 286, 4, 2048},
    {3, false, 290, 4, 3},
    {3, false, 294, 2, 1},
    {3, false, 296, 2, 120},
    {3, false, 298, 4, 4096},
    {4, false, 32, 4, 40},
    {4, false, 36, 4, 520},
    {4, false, 40, 4, 12},
    {4, false, 44, 4, 230},
    {4, false, 48, 4, 60},
    {4, false, 52, 4, 900},
    {4, false, 56, 4, 30},
    {4, false, 60, 4, 410},
    {4, false, 64, 4, 100},
    {4, false, 92, 4, 1500},
    {4, false, 96, 4, 7000},
    {4, false, 100, 4, 9000},
    {4, false, 104, 4, 2},
    {4, false, 136, 4, 5},
    {4, false, 140, 4, 1},
    {5, false, 0, 4, 200},
    {5, false, 4, 4, 180},
    {5, false, 8, 4, 260},
    {5, false, 12, 4, 9},
    {5, false, 20, 4, 4},
    {5, false, 24, 4, 6},
    {5, false, 28, 4, 1},
    {5, false, 40, 4, 2},
    {5, false, 44, 4, 20},
    {5, false, 48, 4, 6},
    {5, false, 52, 4, 2023},
    {5, false, 56, 4, 1130},
    {5, false, 60, 4, 14},
    {5, false, 64, 4, 5100},
    {5, false, 72, 4, 1},
    {5, false, 80, 4, 1},
    {5, false, 184, 4, 1},
    {6, false, 0, 4, 170},
    {6, false, 4, 4, 240},
    {6, false, 12, 4, 8},
    {6, false, 16, 4, 3},
    {6, false, 24, 4, 5},
    {6, false, 28, 4, 1},
    {6, false, 32, 4, 2},
    {6, false, 40, 4, 1},
    {6, false, 44, 4, 15},
    {6, false, 48, 4, 3},
    {6, false, 52, 4, 2022},
    {6, false, 56, 4, 930},
    {6, false, 60, 4, 11},
    {6, false, 64, 4, 6400},
    {6, false, 68, 4, 2},
    {6, false, 152, 4, 1},
    {6, false, 156, 4, 1},
    {6, false, 164, 4, 41},
    {6, false, 168, 4, 18},
    {6, false, 172, 4, 67},
    {6, false, 212, 2, 3},
    {7, false, 0, 4, 310},
    {7, false, 4, 4, 14},
    {7, false, 8, 4, 120},
    {7, false, 12, 4, 6},
    {7, false, 16, 4, 8},
    {7, false, 20, 4, 1},
    {7, false, 24, 4, 92},
    {7, false, 28, 4, 1},
    {7, false, 32, 4, 20230512},
    {7, false, 36, 4, 8200},
    {7, false, 40, 4, 4410},
    {7, false, 44, 4, 95},
    {7, false, 48, 4, 10},
    {7, false, 52, 4, 60},
    {7, false, 56, 4, 330},
    {7, false, 60, 4, 18},
    {7, false, 64, 4, 140},
    {7, false, 68, 4, 1},
    {7, false, 72, 4, 15300},
    {7, false, 76, 4, 0},
    };
    CardConfig config;
    config.family = family;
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
    out << "write_report " << toHex(writeReport) << "\n";
    out << "health_report " << toHex(healthReport) << "\n";
    out << "ext_csd " << toHex(extCsd) << "\n";
    std::snprintf(number, sizeof(number), "0x%08x", family2WriteCountSignature);
    out << "family2_write_count_signature " << number << "\n";
    std::snprintf(number, sizeof(number), "0x%08x", family2HealthSignature);
    out << "family2_health_signature " << number << "\n";
    std::snprintf(number, sizeof(number), "0x%08x", family5Key);
    out << "family5_key " << number << "\n";
    out << "family7_request " << toHex(family7Request) << "\n";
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
        if (key == "family") {
            if (!parseNumber(value, &number) || number < 1 || number > 7) return fail("family");
            parsed.family = static_cast<int>(number);
        } else if (key == "node") {
            if (value.empty()) return fail("node");
            parsedNodes.push_back(value);
        } else if (key == "journal") {
            parsedJournal = value;
        } else if (key == "write_report") {
            if (!fromHex(value, &parsed.writeReport)) return fail("write_report");
        } else if (key == "health_report") {
            if (!fromHex(value, &parsed.healthReport)) return fail("health_report");
        } else if (key == "ext_csd") {
            if (!fromHex(value, &parsed.extCsd)) return fail("ext_csd");
        } else if (key == "family7_request") {
            if (!fromHex(value, &parsed.family7Request)) return fail("family7_request");
        } else if (key == "family2_write_count_signature") {
            if (!parseNumber(value, &parsed.family2WriteCountSignature)) return fail(key);
        } else if (key == "family2_health_signature") {
            if (!parseNumber(value, &parsed.family2HealthSignature)) return fail(key);
        } else if (key == "family5_key") {
            if (!parseNumber(value, &parsed.family5Key)) return fail(key);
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
