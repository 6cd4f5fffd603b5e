/*
 * Answers MMC command descriptors from a CardConfig, as a small state machine for each vendor
 * family. Single calls and sequences both pass every command through run(), which applies the
 * configured failures and descriptor checks before runFamilyCommand() chooses the reply by opcode,
 * family and argument. The outcome is then journaled, and the end of the call drops any
 * half-finished vendor request. A multi-step request therefore succeeds only when its steps travel
 * in one sequence.
 */
#include "emmc_sim/CardModel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace emmc_sim {
namespace {

// Response flags the host must use: R1 for block transfers, R1b (busy) for commands without data.
constexpr unsigned kFlagsDataR1 = 0xB5;
constexpr unsigned kFlagsNoDataR1b = 0x49D;

constexpr uint32_t kGenCmd = 56;
constexpr uint32_t kSendExtCsd = 8;
constexpr uint32_t kSwitch = 6;
constexpr uint32_t kReadSingleBlock = 17;
constexpr uint32_t kWriteBlock = 24;
constexpr uint32_t kVendorCmd60 = 60;
constexpr uint32_t kVendorCmd62 = 62;
constexpr uint32_t kVendorCmd63 = 63;

constexpr uint32_t kFamily1WriteCountArg = 0x70677939;
constexpr uint32_t kFamily1EraseArg = 0x98600741;
// First byte of a family 2 request block; it must arrive together with the matching signature from
// the configuration.
constexpr uint8_t kFamily2WriteCountRequest = 0x13;
constexpr uint8_t kFamily2HealthRequest = 0x07;
constexpr uint32_t kFamily3HealthArg = 0x28600376;
// Shared by families 4 and 6; the argument that follows it differs between the two.
constexpr uint32_t kUnlockArg = 0x121B7597;
constexpr uint32_t kFamily4ReportArg = 0x30042995;
constexpr uint32_t kFamily6ReportArg = 0x79937417;
constexpr unsigned kFamily6ReportMs = 1000;
constexpr uint32_t kEnterVendorMode = 0x031E1000;
constexpr uint32_t kLeaveVendorMode = 0x031E0000;
constexpr uint32_t kFamily7Address = 0xA0283227;

// R1 card status after a command the card took: ready for data, in the transfer state. The host
// driver copies it into the descriptor's response of each command that completed.
constexpr uint32_t kStatusReadyInTransfer = 0x900;

// The descriptor carries the buffer address as a 64-bit integer. Callers run checkData() first,
// which refuses a zero address.
uint8_t* dataOf(const struct mmc_ioc_cmd& cmd) {
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(cmd.data_ptr));
}

// A one-block transfer in the stated direction with R1, as the host driver needs it.
int checkData(const struct mmc_ioc_cmd& cmd, bool write) {
    // Flags are tested before the shape, so a descriptor wrong in both gives EILSEQ, not EINVAL.
    if (cmd.flags != kFlagsDataR1) return EILSEQ;
    if ((cmd.write_flag != 0) != write || cmd.blksz != kBlockSize || cmd.blocks != 1 ||
        cmd.data_ptr == 0)
        return EINVAL;
    return 0;
}

// The data fields must all be zero, yet the direction still counts: SWITCH needs write_flag set,
// while the vendor unlock commands need it clear.
int checkNoData(const struct mmc_ioc_cmd& cmd, bool write) {
    if (cmd.flags != kFlagsNoDataR1b) return EILSEQ;
    if ((cmd.write_flag != 0) != write || cmd.blksz != 0 || cmd.blocks != 0 || cmd.data_ptr != 0)
        return EINVAL;
    return 0;
}

int answer(const struct mmc_ioc_cmd& cmd, const Block& block) {
    std::memcpy(dataOf(cmd), block.data(), kBlockSize);
    return 0;
}

// The request code, three zero bytes, the signature, and zero to the end of the block: a block
// with anything else in it is not a request this card knows.
bool paddingIsZero(const uint8_t* request) {
    // Byte 0 and bytes 4 to 7 are left out because the caller compares them as request code and
    // signature.
    for (size_t i = 1; i < kBlockSize; ++i) {
        if ((i < 4 || i >= 8) && request[i] != 0) return false;
    }
    return true;
}

// Least significant byte first, whatever the host's byte order: 78 56 34 12 gives 0x12345678. Each
// byte is widened before its shift so that a high top byte never lands in the sign bit of an int.
uint32_t signatureOf(const uint8_t* request) {
    return static_cast<uint32_t>(request[4]) | static_cast<uint32_t>(request[5]) << 8 |
           static_cast<uint32_t>(request[6]) << 16 | static_cast<uint32_t>(request[7]) << 24;
}

} // namespace

std::string errorName(int error) {
    switch (error) {
    case 0: return "ok";
    case ETIMEDOUT: return "ETIMEDOUT";
    case EILSEQ: return "EILSEQ";
    case EINVAL: return "EINVAL";
    case EIO: return "EIO";
    default: return "errno " + std::to_string(error);
    }
}

CardModel::CardModel(CardConfig config) : config_(std::move(config)) {}

// A lone command is a whole call, so an unlock or request sent this way is forgotten before the
// next one.
int CardModel::execute(struct mmc_ioc_cmd* cmd) {
    int error = run(cmd);
    record("single", *cmd, error);
    endOfCall();
    return error;
}

int CardModel::executeSequence(struct mmc_ioc_multi_cmd* seq) {
    int error = 0;
    // A bad count is refused before any command runs, so it leaves no journal line.
    if (seq->num_of_cmds == 0 || seq->num_of_cmds > MMC_IOC_MAX_CMDS) {
        error = EINVAL;
    } else {
        // The failing command is still journaled before the loop ends: if the second of three
        // fails, the journal gains "seq 1/3" and "seq 2/3" and nothing for the third.
        for (uint64_t i = 0; i < seq->num_of_cmds && error == 0; ++i) {
            error = run(&seq->cmds[i]);
            char kind[48];
            std::snprintf(kind, sizeof(kind), "seq %llu/%llu", static_cast<unsigned long long>(i + 1),
                          static_cast<unsigned long long>(seq->num_of_cmds));
            record(kind, seq->cmds[i], error);
        }
    }
    endOfCall();
    return error;
}

void CardModel::endOfCall() {
    pending_ = Pending::None;
    // 0 is locked, 1 follows the unlock argument or the family 5 key, and 2 follows the report
    // argument of families 4 and 6.
    unlockStage_ = 0;
    family7RequestAccepted_ = false;
}

void CardModel::record(const char* kind, const struct mmc_ioc_cmd& cmd, int error) {
    char line[192];
    std::snprintf(line, sizeof(line),
                  "%s CMD%u arg=0x%08x write=%d flags=0x%x blksz=%u blocks=%u timeout=%u: %s", kind,
                  cmd.opcode, cmd.arg, cmd.write_flag, cmd.flags, cmd.blksz, cmd.blocks,
                  cmd.cmd_timeout_ms, errorName(error).c_str());
    journal_.emplace_back(line);
    if (sink_) sink_(journal_.back());
}

int CardModel::run(struct mmc_ioc_cmd* cmd) {
    // Configured failures come before every other check and leave the card state untouched. The
    // first match wins, so an entry without an argument hides later ones for the same opcode.
    for (const Failure& failure : config_.failures) {
        if (failure.opcode == cmd->opcode && (!failure.arg || *failure.arg == cmd->arg))
            return failure.error;
    }
    if (cmd->is_acmd) return ETIMEDOUT;
    // The host driver would sleep or time the transfer as these ask; none of the sequences
    // names them, so a descriptor that was not started from zero is refused.
    if (cmd->postsleep_min_us || cmd->postsleep_max_us || cmd->data_timeout_ns || cmd->__pad)
        return EINVAL;
    const int error = runFamilyCommand(cmd);
    // Written only on success, so a failed command keeps whatever the caller had in its response.
    if (error == 0) cmd->response[0] = kStatusReadyInTransfer;
    return error;
}

int CardModel::runFamilyCommand(struct mmc_ioc_cmd* cmd) {
    const int family = config_.family;
    int error = 0;
    switch (cmd->opcode) {
    case kSendExtCsd:
        if ((error = checkData(*cmd, false))) return error;
        if (family == 3 && cmd->arg == kFamily3HealthArg) return answer(*cmd, config_.healthReport);
        if (cmd->arg != 0) return ETIMEDOUT;
        // Families 4 and 6 deliver the health report through the ordinary EXT_CSD read. Clearing
        // the stage makes this a one-time swap: a second read in the same sequence gets the real
        // EXT_CSD.
        if ((family == 4 || family == 6) && unlockStage_ == 2) {
            unlockStage_ = 0;
            // This card needs about a second to gather the report.
            if (family == 6 && cmd->cmd_timeout_ms < kFamily6ReportMs) return ETIMEDOUT;
            return answer(*cmd, config_.healthReport);
        }
        return answer(*cmd, config_.extCsd);

    case kGenCmd:
        if (family == 1) {
            if ((error = checkData(*cmd, false))) return error;
            if (cmd->arg == kFamily1WriteCountArg) return answer(*cmd, config_.writeReport);
            if (cmd->arg == kFamily1EraseArg) return answer(*cmd, config_.healthReport);
            return ETIMEDOUT;
        }
        if (family == 2) {
            // Family 2 asks in two steps: a write with argument 0 names the report, then a read
            // with argument 1 fetches it.
            if (cmd->arg == 0) {
                if ((error = checkData(*cmd, true))) return error;
                const uint8_t* request = dataOf(*cmd);
                if (!paddingIsZero(request)) {
                    pending_ = Pending::None;
                    return EIO;
                }
                if (request[0] == kFamily2WriteCountRequest &&
                    signatureOf(request) == config_.family2WriteCountSignature) {
                    pending_ = Pending::WriteCount;
                } else if (request[0] == kFamily2HealthRequest &&
                           signatureOf(request) == config_.family2HealthSignature) {
                    pending_ = Pending::Health;
                } else {
                    pending_ = Pending::None;
                    return EIO;
                }
                return 0;
            }
            if (cmd->arg == 1) {
                if ((error = checkData(*cmd, false))) return error;
                Pending request = pending_;
                // One request buys one report; reading again without a new request gives EIO.
                pending_ = Pending::None;
                if (request == Pending::WriteCount) return answer(*cmd, config_.writeReport);
                if (request == Pending::Health) return answer(*cmd, config_.healthReport);
                return EIO;
            }
        }
        return ETIMEDOUT;

    case kVendorCmd60:
        if (family != 4 && family != 6) return ETIMEDOUT;
        if ((error = checkNoData(*cmd, false))) return error;
        if (cmd->arg == kUnlockArg) {
            unlockStage_ = 1;
            return 0;
        }
        if (unlockStage_ == 1 &&
            cmd->arg == (family == 4 ? kFamily4ReportArg : kFamily6ReportArg)) {
            unlockStage_ = 2;
            return 0;
        }
        // Any other argument, or the report argument without the unlock before it, locks the card
        // again.
        unlockStage_ = 0;
        return ETIMEDOUT;

    case kVendorCmd62:
        if (family != 5) return ETIMEDOUT;
        if ((error = checkNoData(*cmd, false))) return error;
        if (cmd->arg != config_.family5Key) {
            unlockStage_ = 0;
            return EIO;
        }
        unlockStage_ = 1;
        return 0;

    case kVendorCmd63:
        if (family != 5 || unlockStage_ != 1 || cmd->arg != 0) return ETIMEDOUT;
        // The unlock is spent even if the transfer check below fails.
        unlockStage_ = 0;
        if ((error = checkData(*cmd, false))) return error;
        return answer(*cmd, config_.healthReport);

    case kSwitch:
        if ((error = checkNoData(*cmd, true))) return error;
        if (cmd->arg == kEnterVendorMode) {
            // Entering needs both family 7 and the EXT_CSD bit, so a configured EXT_CSD without it
            // makes family 7 refuse too. Leaving has no such condition and succeeds even when the
            // mode is off.
            if (!(config_.extCsd[kExtCsdSupportedModes] & kVendorModeSupported) || family != 7)
                return EIO;
            vendorMode_ = true;
            return 0;
        }
        if (cmd->arg == kLeaveVendorMode) {
            vendorMode_ = false;
            return 0;
        }
        return EIO;

    case kWriteBlock:
        if ((error = checkData(*cmd, true))) return error;
        // Outside vendor mode the address lies far beyond the end of the card.
        if (!vendorMode_ || cmd->arg != kFamily7Address) return EIO;
        if (std::memcmp(dataOf(*cmd), config_.family7Request.data(), kBlockSize) != 0) return EIO;
        // Lets one read through, and only within this call, though vendor mode itself may have
        // been entered in an earlier one.
        family7RequestAccepted_ = true;
        return 0;

    case kReadSingleBlock:
        if ((error = checkData(*cmd, false))) return error;
        if (!vendorMode_ || cmd->arg != kFamily7Address || !family7RequestAccepted_) return EIO;
        family7RequestAccepted_ = false;
        return answer(*cmd, config_.healthReport);

    default:
        return ETIMEDOUT;
    }
}

} // namespace emmc_sim
