// Vendor health-report sequences: how each family of parts is asked for its counters and where
// they sit in the 512-byte report it answers with.
#include "mmc_command.h"
#include "mmc_log.h"
#include "mmc_parts.h"
#include "mmc_report.h"

#include <tlvn_mmc_vendor_values.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tlvn_mmc {
namespace {

// Sequence and Block both own memory from calloc, so they must give it back with free. The default
// deleter of unique_ptr would call delete on it, which is undefined behaviour.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Sequence = std::unique_ptr<struct mmc_ioc_multi_cmd, FreeDeleter>;
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

// A zeroed sequence of count descriptors; null when memory is short.
Sequence newSequence(size_t count) {
    // The descriptors lie directly behind the header in one allocation, as the multi-command ioctl
    // expects them. Zeroing matters later too: completed() takes a response of 0 to mean that the
    // command did not finish.
    Sequence seq(static_cast<struct mmc_ioc_multi_cmd*>(
        std::calloc(1, sizeof(struct mmc_ioc_multi_cmd) + count * sizeof(struct mmc_ioc_cmd))));
    // The kernel reads this count to know how many descriptors follow, so it must match the size
    // allocated above.
    if (seq) seq->num_of_cmds = count;
    return seq;
}

// Sends one block read on its own, outside a sequence. The caller's buffer must hold kBlockSize
// bytes; it is cleared first, so a failed command does not leave stale stack bytes in it. Callers
// take a negative result as failure.
int readReport(int fd, uint32_t opcode, uint32_t arg, uint8_t* report) {
    struct mmc_ioc_cmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    std::memset(report, 0, kBlockSize);
    setDataCommand(&cmd, false, opcode, arg, report);
    return sendCommand(fd, &cmd);
}

// A row is the printed label, the byte offset and the size in bytes: {"Erase Count Min SLC", 32,
// 4} covers bytes 32 to 35. The null name ends the walk and must stay last. The label is also a
// key, because walkFields picks the counter to store by it, so rewording one changes more than the
// printed text.
constexpr health_field_t kList1[] = {
    {"Erase Count Min TLC", 16, 4}, {"Erase Count Max TLC", 20, 4},
    {"Erase Count Avg TLC", 24, 4}, {"Erase Count Min SLC", 32, 4},
    {"Erase Count Max SLC", 36, 4}, {"Erase Count Avg SLC", 40, 4},
    {nullptr, 0, 0},
};

// Neither a write total nor a minimum is listed. The total comes from a separate request in
// family2WriteCount, and the minimum keeps its unset value of -1.
constexpr health_field_t kList2[] = {
    {"Erase Count Max MLC", 4, 4},
    {"Erase Count Avg MLC", 8, 4},
    {nullptr, 0, 0},
};

// The fields are packed without gaps from byte 270 to byte 301, so a wrong size in one row would
// show as an overlap or a hole before the next. Two-byte fields are never sign-extended: FF FF
// reads as 65535.
constexpr health_field_t kList3[] = {
    {"wFactoryBadBlockCount", 270, 2},     {"wRuntimeBadBlockCount", 272, 2},
    {"Erase Count Max MLC", 274, 2},       {"Erase Count Min MLC", 276, 2},
    {"Erase Count Avg MLC", 278, 2},       {"wReadReclaimCount", 280, 2},
    {"dSPOCount", 282, 4},                 {"Total Write Size in 100MB", 286, 4},
    {"dLVDcount", 290, 4},                 {"wFFUCount", 294, 2},
    {"wRemainReservedBlockCount", 296, 2}, {"dTotalReadSize100MB", 298, 4},
    {nullptr, 0, 0},
};

// Rows print in list order. The offsets jump from 64 to 92 and from 104 to 136; the bytes in
// between are not reported by name, though the hex dump still shows them.
constexpr health_field_t kList4[] = {
    {"Number of Reserved Blocks for SLC Mode", 32, 4},
    {"Erase Count Max SLC", 36, 4},
    {"Erase Count Min SLC", 40, 4},
    {"Erase Count Avg SLC", 44, 4},
    {"Number of Reserved Blocks for MLC Mode", 48, 4},
    {"Erase Count Max MLC", 52, 4},
    {"Erase Count Min MLC", 56, 4},
    {"Erase Count Avg MLC", 60, 4},
    {"Number of Reserved Blocks for SLC+MLC Mode", 64, 4},
    {"Cumulative Initialization Count", 92, 4},
    {"Total Write Size in 100MB", 96, 4},
    {"Cumulative read data size", 100, 4},
    {"Runtime Bad Block Count", 104, 4},
    {"Read Reclaim Count", 136, 4},
    {"VCC Drop Count", 140, 4},
    {nullptr, 0, 0},
};

// "Avg Erase Count System" is printed but does not feed the stored averages; those come from the
// SLC and MLC rows at 4 and 8. No row names a maximum, so the maximum counters stay at -1.
constexpr health_field_t kList5[] = {
    {"Avg Erase Count System", 0, 4},
    {"Erase Count Avg SLC", 4, 4},
    {"Erase Count Avg MLC", 8, 4},
    {"Read Reclaim Count System", 12, 4},
    {"Read Reclaim Count MLC", 20, 4},
    {"Bad Block Manufacturer", 24, 4},
    {"Bad Block Runtime System", 28, 4},
    {"Bad Block Runtime MLC", 36, 4},
    {"Patch Trial Count", 40, 4},
    {"Patch Release Date-L", 44, 4},
    {"Patch Release Date-M", 48, 4},
    {"Patch Release Date-H", 52, 4},
    {"Patch Release Time-L", 56, 4},
    {"Patch Release Time-H", 60, 4},
    {"Total Write Size in 100MB", 64, 4},
    {"VCC Voltage Drop Occurrences", 68, 4},
    {"VCC Voltage Droop Occurrences", 72, 4},
    {"Failures to Recover New Host Data After Power Loss", 76, 4},
    {"Recovery Operations after Voltage Droop", 80, 4},
    {"Health Device Level MLC", 184, 4},
    {nullptr, 0, 0},
};

// Many labels equal those of kList5 but sit elsewhere: "Erase Count Avg SLC" is at 0 here and at 4
// there. The two lists therefore cannot be merged. The last row is the only one of 2 bytes.
constexpr health_field_t kList6[] = {
    {"Erase Count Avg SLC", 0, 4},
    {"Erase Count Avg MLC", 4, 4},
    {"Read Reclaim Count SLC", 12, 4},
    {"Read Reclaim Count MLC", 16, 4},
    {"Bad Block Manufacturer", 24, 4},
    {"Bad Block Runtime SLC", 28, 4},
    {"Bad Block Runtime MLC", 32, 4},
    {"Patch Trial Count", 40, 4},
    {"Patch Release Date-L", 44, 4},
    {"Patch Release Date-M", 48, 4},
    {"Patch Release Date-H", 52, 4},
    {"Patch Release Time-L", 56, 4},
    {"Patch Release Time-H", 60, 4},
    {"Total Write Size in 100MB", 64, 4},
    {"VCC Voltage Drop Occurrences", 68, 4},
    {"VCC Voltage Droop Occurrences", 72, 4},
    {"Failures to Recover New Host Data After Power Loss", 76, 4},
    {"Recovery Operations after Voltage Droop", 80, 4},
    {"Pre-EOL State SLC", 152, 4},
    {"Pre-EOL State MLC", 156, 4},
    {"Uncorrectable Error Correction Code", 160, 4},
    {"Current Temperature", 164, 4},
    {"Minimum Temperature", 168, 4},
    {"Maximum Temperature", 172, 4},
    {"Number of Sanitize Invoked", 212, 2},
    {nullptr, 0, 0},
};

// The three "Erase Cycle Total" rows are only printed. The counters that are stored come from the
// SLC and MLC rows at offsets 44 to 64.
constexpr health_field_t kList7[] = {
    {"Erase Cycle Total Max", 0, 4},
    {"Erase Cycle Total Min", 4, 4},
    {"Erase Cycle Total Avg", 8, 4},
    {"Read Reclaim Count", 12, 4},
    {"Bad Block Init", 16, 4},
    {"Bad Block Runtime", 20, 4},
    {"Bad Block Remain", 24, 4},
    {"Patch Trial Count", 28, 4},
    {"Patch Release Date", 32, 4},
    {"Total Write Size in 100MB", 36, 4},
    {"Open Count", 40, 4},
    {"Erase Count Max SLC", 44, 4},
    {"Erase Count Min SLC", 48, 4},
    {"Erase Count Avg SLC", 52, 4},
    {"Erase Count Max MLC", 56, 4},
    {"Erase Count Min MLC", 60, 4},
    {"Erase Count Avg MLC", 64, 4},
    {"Patch Success Count", 68, 4},
    {"Read Data (TBR) in 100MB", 72, 4},
    {"LVD Reset Count", 76, 4},
    {nullptr, 0, 0},
};

// The lists are constexpr so that this check can run at compile time, where an offset past the
// 512-byte block stops the build. A new list is covered only once it is named here as well.
static_assert(fieldsFitReport(kList1) && fieldsFitReport(kList2) && fieldsFitReport(kList3) &&
                  fieldsFitReport(kList4) && fieldsFitReport(kList5) &&
                  fieldsFitReport(kList6) && fieldsFitReport(kList7),
              "every field lies inside the report");

// Family 1 (016G00, 016G01): GEN_CMD reads selected by the argument.
constexpr uint32_t kFamily1WriteCountArg = 0x70677939;
constexpr uint32_t kFamily1EraseArg = 0x98600741;

// Family 2 (008G30, 008GB0, 008GB1, 016G30): a signed GEN_CMD request block, then its answer.
constexpr uint8_t kFamily2WriteCountRequest = 0x13;
// The code goes into byte 0 of the request block and is paired with a signature of its own, so
// code and signature must be changed together.
constexpr uint8_t kFamily2HealthRequest = 0x07;

// Family 3 (hA8aP>): SEND_EXT_CSD with a vendor argument answers the health report.
constexpr uint32_t kFamily3HealthArg = 0x28600376;

// Families 4 and 6: two CMD60 unlock steps make the next SEND_EXT_CSD answer the report.
constexpr uint32_t kVendorUnlockArg = 0x121B7597;
constexpr uint32_t kFamily4ReportArg = 0x30042995;
constexpr uint32_t kFamily6ReportArg = 0x79937417;
// Family 6 alone asks for a longer wait on the report read; family 4 passes 0 for the same
// command.
constexpr unsigned kFamily6ReportTimeoutMs = 1000;

// Family 7 (AJTD4R, 8GTF4R): the standard vendor-specific mode, entered through MODE_CONFIG.
constexpr int kExtCsdSupportedModes = 493;
constexpr uint8_t kVendorModeSupported = 0x02;
// The SWITCH argument carries the access mode, the EXT_CSD byte index, the value and the command
// set, one byte each. 0x031E1000 thus writes 0x10 to byte 30 (0x1E), and the normal-mode argument
// writes 0x00 to the same byte.
constexpr uint32_t kSwitchToVendorMode = 0x031E1000;
constexpr uint32_t kSwitchToNormalMode = 0x031E0000;
constexpr uint32_t kFamily7ReportAddress = 0xA0283227;
const uint8_t kFamily7Request[kBlockSize] = TLVN_MMC_FAMILY7_REQUEST_BYTES;

// Writes a request block with CMD56 and reads the answer with a second CMD56. Both travel in one
// sequence, so no other command can slip in between the question and its answer.
int family2Request(supported_mmc_t* mmc, uint8_t code, uint32_t signature, uint8_t* report) {
    Block request(static_cast<uint8_t*>(std::calloc(kBlockSize, 1)));
    Sequence seq = newSequence(2);
    // Testing both together is enough, since whichever allocation succeeded is released by its
    // owner on return.
    if (!request || !seq) {
        reportError("failed to allocate memory");
        return -1;
    }
    request.get()[0] = code;
    for (int i = 0; i < 4; ++i) {
        // The signature goes out lowest byte first whatever the host's byte order: 0x11223344
        // becomes 44 33 22 11 in bytes 4 to 7. The rest of the block, apart from byte 0, stays
        // zero from calloc.
        request.get()[4 + i] = static_cast<uint8_t>(signature >> (8 * i));
    }
    std::memset(report, 0, kBlockSize);
    // For CMD56 the lowest bit of the argument gives the direction, 0 for a write and 1 for a
    // read, so it must agree with the write flag of each descriptor.
    setDataCommand(&seq->cmds[0], true, 56, 0, request.get());
    setDataCommand(&seq->cmds[1], false, 56, 1, report);
    return sendSequence(mmc->fd, seq.get());
}

// The third command is a CMD8 with argument 0, the same as a plain EXT_CSD read; only the two
// CMD60 steps before it turn the answer into a health report. The three must stay together and in
// this order, or another reader's CMD8 could receive the report.
int unlockedExtCsdReport(supported_mmc_t* mmc, uint32_t reportArg, unsigned timeoutMs,
                         uint8_t* report) {
    Sequence seq = newSequence(3);
    if (!seq) {
        reportError("failed to allocate memory");
        return -1;
    }
    std::memset(report, 0, kBlockSize);
    setBusyCommand(&seq->cmds[0], false, 60, kVendorUnlockArg);
    setBusyCommand(&seq->cmds[1], false, 60, reportArg);
    setDataCommand(&seq->cmds[2], false, 8, 0, report);
    // Zero leaves the timeout to the driver; family 6 passes 1000 ms.
    seq->cmds[2].cmd_timeout_ms = timeoutMs;
    return sendSequence(mmc->fd, seq.get());
}

// The driver hands back the response of every command of a sequence that completed, and the
// card status in a response is never 0 (it names the card's state), so a failed sequence still
// shows how far it got.
bool completed(const struct mmc_ioc_cmd& cmd) { return cmd.response[0] != 0; }

// Puts the card back into normal mode after a vendor sequence stopped inside it. A failure is
// reported like any single command's.
void leaveVendorMode(int fd) {
    struct mmc_ioc_cmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    setBusyCommand(&cmd, true, 6, kSwitchToNormalMode);
    // The result is dropped because the caller returns -1 whether or not this switch succeeds.
    sendCommand(fd, &cmd);
}

// The common ending for families 3 to 7, whose reports come in a single block. Mode 1 dumps the
// raw bytes before the named fields, while mode 0 only stores counters. It returns 0 so that
// callers can pass the result straight on.
int printAndWalk(supported_mmc_t* mmc, const uint8_t* report, const health_field_t* list,
                 int mode) {
    if (mode == 1) hexDump(report);
    walkFields(mmc, report, list, mode);
    return 0;
}

} // namespace

// The part already counts in megabytes, so the value is stored unscaled, unlike in family 2. When
// the read fails, write_count keeps its former value.
int family1WriteCount(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    if (readReport(mmc->fd, 56, kFamily1WriteCountArg, report) < 0) return -1;
    mmc->write_count = mmc->extract(report, 16, 4);
    if (mode == 1) hexDump(report);
    return 0;
}

// Mode 1 needs two reads, since the write total is not in the erase report. The erase report is
// fetched first, so if that fails nothing has been printed yet. In other modes the write total is
// left to a separate call of family1WriteCount.
int family1HealthReport(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    if (readReport(mmc->fd, 56, kFamily1EraseArg, report) < 0) return -1;
    if (mode == 1) {
        std::printf("Write raw output:");
        // A write count that could not be read must not be shown as a real total.
        if (family1WriteCount(mmc, 1) < 0) return -1;
        std::printf("%s: %llu\n\n", "Total Write Size in MB",
                    static_cast<unsigned long long>(mmc->write_count));
        std::printf("Erase raw output:");
        hexDump(report);
    }
    // kList1 has no write-size row, so this walk leaves the write_count set by family1WriteCount
    // alone.
    walkFields(mmc, report, kList1, mode);
    return 0;
}

// Stores megabytes: a count of 457205003 becomes 45720500300, which no longer fits in 32 bits.
int family2WriteCount(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    if (family2Request(mmc, kFamily2WriteCountRequest, TLVN_MMC_FAMILY2_WRITE_COUNT_SIGNATURE,
                       report) < 0)
        return -1;
    // The part counts in units of 100 MB.
    mmc->write_count = mmc->extract(report, 48, 4) * 100;
    if (mode == 1) hexDump(report);
    return 0;
}

// Works like family 1, but prints the total in the part's own unit. Dividing by 100 undoes the
// scaling exactly, so 45720500300 prints as 457205003.
int family2HealthReport(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    if (family2Request(mmc, kFamily2HealthRequest, TLVN_MMC_FAMILY2_HEALTH_SIGNATURE, report) < 0)
        return -1;
    if (mode == 1) {
        std::printf("Write raw output:");
        // This sends a second request, but the health answer already sits in this function's own
        // buffer and is not disturbed.
        if (family2WriteCount(mmc, 1) < 0) return -1;
        std::printf("%s: %llu\n\n", "Total Write Size in 100MB",
                    static_cast<unsigned long long>(mmc->write_count / 100));
        std::printf("Erase raw output:");
        hexDump(report);
    }
    walkFields(mmc, report, kList2, mode);
    return 0;
}

int family3HealthReport(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    std::memset(report, 0, sizeof(report));
    if (readExtCsd(mmc->fd, kFamily3HealthArg, report) < 0) return -1;
    return printAndWalk(mmc, report, kList3, mode);
}

int family4HealthReport(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    if (unlockedExtCsdReport(mmc, kFamily4ReportArg, 0, report) < 0) return -1;
    return printAndWalk(mmc, report, kList4, mode);
}

// The key in CMD62 must come directly before the CMD63 that reads the report, so both go in one
// sequence. A refused key stops the sequence before the read.
int family5HealthReport(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    Sequence seq = newSequence(2);
    if (!seq) {
        reportError("failed to allocate memory");
        return -1;
    }
    std::memset(report, 0, sizeof(report));
    setBusyCommand(&seq->cmds[0], false, 62, TLVN_MMC_FAMILY5_KEY);
    setDataCommand(&seq->cmds[1], false, 63, 0, report);
    if (sendSequence(mmc->fd, seq.get()) < 0) return -1;
    return printAndWalk(mmc, report, kList5, mode);
}

int family6HealthReport(supported_mmc_t* mmc, int mode) {
    uint8_t report[kBlockSize];
    if (unlockedExtCsdReport(mmc, kFamily6ReportArg, kFamily6ReportTimeoutMs, report) < 0)
        return -1;
    return printAndWalk(mmc, report, kList6, mode);
}

// Reads the plain EXT_CSD first to learn whether the card has a vendor mode, and only then sends
// the four-step sequence: enter the mode, write the request, read the report, leave the mode.
int family7HealthReport(supported_mmc_t* mmc, int mode) {
    uint8_t extCsd[kBlockSize];
    std::memset(extCsd, 0, sizeof(extCsd));
    if (readExtCsd(mmc->fd, 0, extCsd) < 0) {
        reportError("Could not read ext_csd");
        return -1;
    }
    // Only bit 1 counts: 0xFD has every other bit set and is still turned away, before any mode
    // switch has been sent.
    if (!(extCsd[kExtCsdSupportedModes] & kVendorModeSupported)) {
        reportError("eMMC does not support SSR");
        return -1;
    }
    Sequence seq = newSequence(4);
    if (!seq) {
        reportError("failed to allocate memory");
        return -1;
    }
    uint8_t report[kBlockSize];
    std::memset(report, 0, sizeof(report));
    setBusyCommand(&seq->cmds[0], true, 6, kSwitchToVendorMode);
    // Outside vendor mode CMD24 is an ordinary block write, so the switch has to come first.
    // Because a sequence stops at its first failure, a refused switch also keeps this write from
    // being sent. The report is then read back from the same address.
    setDataCommand(&seq->cmds[1], true, 24, kFamily7ReportAddress, kFamily7Request);
    setDataCommand(&seq->cmds[2], false, 17, kFamily7ReportAddress, report);
    setBusyCommand(&seq->cmds[3], true, 6, kSwitchToNormalMode);
    if (sendSequence(mmc->fd, seq.get()) < 0) {
        // The kernel stops a sequence at its first failure, so a refused request or report
        // leaves the card in vendor mode, where the system's own block I/O no longer reaches
        // its data. Only the switch back is sent again; the refused command is not.
        if (completed(seq->cmds[0]) && !completed(seq->cmds[2])) leaveVendorMode(mmc->fd);
        return -1;
    }
    return printAndWalk(mmc, report, kList7, mode);
}

} // namespace tlvn_mmc
