/*
 * Sends MMC commands through one replaceable sender and turns a failure into a message and -1.
 * readExtCsd shows the usual path: zero a descriptor, fill it with setDataCommand, pass it to
 * sendCommand. The sender pointer is shared by the whole process without a lock, so swap it only
 * while no command is under way.
 */
#include "mmc_command.h"

#include "mmc_log.h"

#include <android/log.h>
#include <sys/ioctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tlvn_mmc {
namespace {

class IoctlSender : public CommandSender {
public:
    int send(int fd, struct mmc_ioc_cmd* cmd) override { return ioctl(fd, MMC_IOC_CMD, cmd); }
    int sendSequence(int fd, struct mmc_ioc_multi_cmd* seq) override {
        return ioctl(fd, MMC_IOC_MULTI_CMD, seq);
    }
};

IoctlSender gIoctlSender;
CommandSender* gSender = &gIoctlSender;

} // namespace

void reportError(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s", message);
}

CommandSender* setCommandSender(CommandSender* sender) {
    CommandSender* previous = gSender;
    gSender = sender ? sender : &gIoctlSender;
    return previous;
}

int sendCommand(int fd, struct mmc_ioc_cmd* cmd) {
    if (gSender->send(fd, cmd) < 0) {
        char what[32];
        std::snprintf(what, sizeof(what), "%d: %u", static_cast<int>(cmd->opcode), cmd->arg);
        std::perror(what);
        reportError("MMC_IOC_CMD failed\n");
        return -1;
    }
    return 0;
}

int sendSequence(int fd, struct mmc_ioc_multi_cmd* seq) {
    if (gSender->sendSequence(fd, seq) < 0) {
        // Comes before reportError, whose own output could change errno.
        std::perror("MMC_IOC_MULTI_CMD");
        reportError("MMC_IOC_MULTI_CMD failed");
        return -1;
    }
    return 0;
}

// Sets only the fields below, so the caller must zero the descriptor first.
void setDataCommand(struct mmc_ioc_cmd* cmd, bool write, uint32_t opcode, uint32_t arg,
                    const void* buffer) {
    cmd->write_flag = write ? 1 : 0;
    cmd->opcode = opcode;
    cmd->arg = arg;
    cmd->flags = kFlagsDataR1;
    cmd->blksz = kBlockSize;
    cmd->blocks = 1;
    mmc_ioc_cmd_set_data((*cmd), buffer);
}

void setBusyCommand(struct mmc_ioc_cmd* cmd, bool write, uint32_t opcode, uint32_t arg) {
    cmd->write_flag = write ? 1 : 0;
    cmd->opcode = opcode;
    cmd->arg = arg;
    cmd->flags = kFlagsNoDataR1b;
}

int readExtCsd(int fd, uint32_t arg, uint8_t* buffer) {
    struct mmc_ioc_cmd cmd;
    // Clears what setDataCommand leaves alone, such as the timeouts; otherwise stack leftovers
    // would reach the kernel.
    std::memset(&cmd, 0, sizeof(cmd));
    setDataCommand(&cmd, false, 8, arg, buffer);
    return sendCommand(fd, &cmd);
}

void hexDump(const uint8_t* report) {
    std::unique_ptr<char, decltype(&std::free)> line(
        static_cast<char*>(std::calloc(kBlockSize * 2 + 1, 1)), &std::free);
    if (!line) {
        reportError("No memory for calloc");
        return;
    }
    for (size_t i = 0; i < kBlockSize; ++i) {
        // Writes two digits and a NUL that the next round overwrites: 512 bytes need 1024 digits
        // and one final NUL, the 1025 bytes allocated.
        std::snprintf(line.get() + i * 2, 3, "%02x", report[i]);
    }
    std::printf("%s\n", line.get());
}

} // namespace tlvn_mmc
