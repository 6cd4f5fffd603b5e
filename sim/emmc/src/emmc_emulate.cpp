// Runs tlvn_mmc_utils on an emulated eMMC:
//   emmc_emulate [--family N] [--fail OPCODE[:ARG[:ERRNO]]] [--no-vendor-mode] [--journal]
//                [--tool PATH] -- TOOL-ARGS...
// The tool's output and exit status are passed through; the properties it sets land in the
// store of $ANDROID_PROPERTY_DIR, as for any other program.
#include "emmc_sim/EmulatedEmmc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: emmc_emulate [--family 1-7] [--fail OPCODE[:ARG[:ERRNO]]] "
                 "[--no-vendor-mode] [--journal] [--tool PATH] -- TOOL-ARGS...\n");
}

// Base 0 accepts "56", "0x38" and "070" as the same number. A leading minus is refused because
// strtoul would wrap it to a large value, and errno is cleared first since overflow is told apart
// through it. max is inclusive, and *value may be overwritten even when the result is false.
bool parseUnsigned(const std::string& text, unsigned long max, unsigned long* value) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && *value <= max;
}

// Splits at the colons: "56:0x70677939:110" gives opcode 56, that argument and error 110, while
// "17" or "17:*" leaves arg without a value and the error at EIO. An empty part, as in "56:",
// fails to parse. On false, *failure may be partly filled.
bool parseFailure(const std::string& text, emmc_sim::Failure* failure) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(text.substr(start, colon - start));
    parts.push_back(text.substr(start));
    if (parts.size() > 3) return false;
    unsigned long value = 0;
    if (!parseUnsigned(parts[0], 63, &value)) return false;
    failure->opcode = static_cast<uint32_t>(value);
    if (parts.size() > 1 && parts[1] != "*") {
        if (!parseUnsigned(parts[1], 0xFFFFFFFFul, &value)) return false;
        failure->arg = static_cast<uint32_t>(value);
    }
    failure->error = EIO;
    if (parts.size() > 2) {
        // Zero is refused because the card model returns 0 for success.
        if (!parseUnsigned(parts[2], 4095, &value) || value == 0) return false;
        failure->error = static_cast<int>(value);
    }
    return true;
}

} // namespace

// Exits with 2 for bad arguments, 1 when the emulation cannot be set up or the tool cannot be
// started, and otherwise with the tool's own status.
int main(int argc, char** argv) {
    unsigned long family = 1;
    std::vector<emmc_sim::Failure> failures;
    bool vendorMode = true;
    bool showJournal = false;
    std::string tool = TLVN_MMC_UTILS_PATH;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        } else if (arg == "--family" && i + 1 < argc) {
            if (!parseUnsigned(argv[++i], 7, &family) || family == 0) {
                std::fprintf(stderr, "emmc_emulate: family must be 1 to 7\n");
                return 2;
            }
        } else if (arg == "--fail" && i + 1 < argc) {
            emmc_sim::Failure failure;
            if (!parseFailure(argv[++i], &failure)) {
                std::fprintf(stderr, "emmc_emulate: bad --fail '%s'\n", argv[i]);
                return 2;
            }
            failures.push_back(failure);
        } else if (arg == "--no-vendor-mode") {
            vendorMode = false;
        } else if (arg == "--journal") {
            showJournal = true;
        } else if (arg == "--tool" && i + 1 < argc) {
            tool = argv[++i];
        } else {
            // An option that lacks its value also ends here, because the i + 1 < argc tests above
            // fail for the last argument.
            usage();
            return 2;
        }
    }
    // Without "--" the loop ends at i == argc and the tool gets no arguments.
    std::vector<std::string> toolArgs(argv + i, argv + argc);

    std::string reason;
    if (!emmc_sim::EmulatedEmmc::available(&reason)) {
        std::fprintf(stderr, "emmc_emulate: cannot emulate the eMMC: %s\n", reason.c_str());
        return 1;
    }
    emmc_sim::DeviceSetup setup = emmc_sim::DeviceSetup::forFamily(static_cast<int>(family));
    setup.card.failures = failures;
    // With no supported modes in EXT_CSD the card refuses the switch to vendor mode.
    if (!vendorMode) setup.card.extCsd[emmc_sim::kExtCsdSupportedModes] = 0;
    emmc_sim::EmulatedEmmc emmc(setup);
    if (!emmc.ok()) {
        std::fprintf(stderr, "emmc_emulate: %s\n", emmc.error().c_str());
        return 1;
    }
    std::fflush(stdout);
    // capture is false, so the tool writes straight to this process's stdout and stderr.
    emmc_sim::RunResult result = emmc.run(tool, toolArgs, EMMC_INTERPOSER_PATH, false);
    if (!result.failure.empty()) {
        std::fprintf(stderr, "emmc_emulate: %s\n", result.failure.c_str());
        return 1;
    }
    if (showJournal) {
        // The journal goes to stderr, which keeps the tool's stdout unmixed.
        for (const std::string& line : result.journal) std::fprintf(stderr, "card: %s\n", line.c_str());
    }
    return result.exitStatus;
}
