// The MMC command sender: the one place that reaches the kernel's MMC block ioctls, and the
// command helpers every vendor routine shares.
#pragma once

#include <linux/ioctl.h>
#include <linux/mmc/ioctl.h>

#include <cstddef>
#include <cstdint>

// The descriptors cross into the kernel as they are, so their layout must be the one the MMC
// block driver reads on every host, 32-bit or 64-bit.
static_assert(sizeof(struct mmc_ioc_cmd) == 72, "mmc_ioc_cmd size");
static_assert(offsetof(struct mmc_ioc_cmd, write_flag) == 0, "write_flag");
static_assert(offsetof(struct mmc_ioc_cmd, is_acmd) == 4, "is_acmd");
static_assert(offsetof(struct mmc_ioc_cmd, opcode) == 8, "opcode");
static_assert(offsetof(struct mmc_ioc_cmd, arg) == 12, "arg");
static_assert(offsetof(struct mmc_ioc_cmd, response) == 16, "response");
static_assert(offsetof(struct mmc_ioc_cmd, flags) == 32, "flags");
static_assert(offsetof(struct mmc_ioc_cmd, blksz) == 36, "blksz");
static_assert(offsetof(struct mmc_ioc_cmd, blocks) == 40, "blocks");
static_assert(offsetof(struct mmc_ioc_cmd, postsleep_min_us) == 44, "postsleep_min_us");
static_assert(offsetof(struct mmc_ioc_cmd, postsleep_max_us) == 48, "postsleep_max_us");
static_assert(offsetof(struct mmc_ioc_cmd, data_timeout_ns) == 52, "data_timeout_ns");
static_assert(offsetof(struct mmc_ioc_cmd, cmd_timeout_ms) == 56, "cmd_timeout_ms");
static_assert(offsetof(struct mmc_ioc_cmd, __pad) == 60, "__pad");
static_assert(offsetof(struct mmc_ioc_cmd, data_ptr) == 64, "data_ptr");
static_assert(sizeof(struct mmc_ioc_multi_cmd) == 8, "mmc_ioc_multi_cmd header");
static_assert(offsetof(struct mmc_ioc_multi_cmd, cmds) == 8, "cmds follow the count");
static_assert(MMC_IOC_CMD == 0xC048B300u, "MMC_IOC_CMD request number");
static_assert(MMC_IOC_MULTI_CMD == 0xC008B301u, "MMC_IOC_MULTI_CMD request number");

namespace tlvn_mmc {

// Response and command-type bits of the MMC core, as the host controller driver reads them.
constexpr unsigned kRspPresent = 1u << 0;
constexpr unsigned kRspCrc = 1u << 2;
constexpr unsigned kRspBusy = 1u << 3;
constexpr unsigned kRspOpcode = 1u << 4;
constexpr unsigned kCmdAc = 0u << 5;
constexpr unsigned kCmdAdtc = 1u << 5;
constexpr unsigned kRspSpiS1 = 1u << 7;
constexpr unsigned kRspSpiBusy = 1u << 10;
constexpr unsigned kRspR1 = kRspPresent | kRspCrc | kRspOpcode;
constexpr unsigned kRspR1b = kRspPresent | kRspCrc | kRspOpcode | kRspBusy;
constexpr unsigned kRspSpiR1 = kRspSpiS1;
constexpr unsigned kRspSpiR1b = kRspSpiS1 | kRspSpiBusy;
// R1 for a command that moves a data block.
constexpr unsigned kFlagsDataR1 = kRspSpiR1 | kRspR1 | kCmdAdtc;
// R1b with busy wait for a command without data.
constexpr unsigned kFlagsNoDataR1b = kRspSpiR1b | kRspR1b | kCmdAc;
static_assert(kFlagsDataR1 == 0xB5, "R1 data flags");
static_assert(kFlagsNoDataR1b == 0x49D, "R1b flags");

constexpr size_t kBlockSize = 512;

// Where MMC commands go. The tool uses the kernel's ioctls; tests put a card model here.
class CommandSender {
public:
    virtual ~CommandSender() = default;
    // Both return 0 on success, or -1 with errno set, like the ioctls they stand for.
    virtual int send(int fd, struct mmc_ioc_cmd* cmd) = 0;
    virtual int sendSequence(int fd, struct mmc_ioc_multi_cmd* seq) = 0;
};

// Replaces the process's sender (null restores the ioctl one); returns the previous one.
// The sender is not owned and must outlive its use.
CommandSender* setCommandSender(CommandSender* sender);

// One command through MMC_IOC_CMD; on failure prints and logs why and returns -1.
int sendCommand(int fd, struct mmc_ioc_cmd* cmd);
// A sequence through MMC_IOC_MULTI_CMD, run back to back; on failure as above.
int sendSequence(int fd, struct mmc_ioc_multi_cmd* seq);

// Fills cmd as a one-block transfer of buffer (read when write is false).
void setDataCommand(struct mmc_ioc_cmd* cmd, bool write, uint32_t opcode, uint32_t arg,
                    const void* buffer);
// Fills cmd as a command without data that waits for the card's busy signal.
void setBusyCommand(struct mmc_ioc_cmd* cmd, bool write, uint32_t opcode, uint32_t arg);

// SEND_EXT_CSD with arg (0 for the real EXT_CSD) into a 512-byte buffer; 0 or -1.
int readExtCsd(int fd, uint32_t arg, uint8_t* buffer);

// Prints the 512 bytes of a report as one line of lower-case hex.
void hexDump(const uint8_t* report);

} // namespace tlvn_mmc
