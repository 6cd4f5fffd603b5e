// Preloaded into the health tool: MMC ioctls on the emulated eMMC node are answered by the card
// model named in $EMMC_SIM_CARD; every other ioctl goes on to the C library untouched.
//
// Built without sanitizers, so that it can follow the sanitizer runtime in any process.
#include "emmc_sim/CardModel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

struct Node {
    dev_t device;
    ino_t inode;
};

struct Emulation {
    std::unique_ptr<emmc_sim::CardModel> card;
    std::vector<Node> nodes;
    int journalFd = -1;
};

Emulation* loadEmulation() {
    auto emulation = new Emulation;  // lives for the whole process
    const char* path = std::getenv("EMMC_SIM_CARD");
    if (!path) return emulation;
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    emmc_sim::CardConfig config;
    std::vector<std::string> nodes;
    std::string journal;
    std::string error;
    if (!emmc_sim::CardConfig::parse(text.str(), &config, &nodes, &journal, &error)) {
        std::fprintf(stderr, "emmc interposer: %s: %s\n", path, error.c_str());
        return emulation;
    }
    for (const std::string& node : nodes) {
        struct stat st;
        if (stat(node.c_str(), &st) == 0) emulation->nodes.push_back({st.st_dev, st.st_ino});
    }
    if (!journal.empty()) {
        emulation->journalFd = open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
    emulation->card = std::make_unique<emmc_sim::CardModel>(config);
    int journalFd = emulation->journalFd;
    emulation->card->setJournalSink([journalFd](const std::string& line) {
        if (journalFd < 0) return;
        std::string out = line + "\n";
        ssize_t ignored = write(journalFd, out.data(), out.size());
        (void)ignored;
    });
    return emulation;
}

Emulation& emulation() {
    static Emulation* instance = loadEmulation();
    return *instance;
}

bool isEmulatedNode(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    for (const Node& node : emulation().nodes) {
        if (node.device == st.st_dev && node.inode == st.st_ino) return true;
    }
    return false;
}

std::mutex gCardLock;

// The kernel's request numbers, written out rather than taken from the header the tool uses
// too, so that a tool sending another number meets the real driver's refusal.
constexpr unsigned long kMmcIocCmd = 0xC048B300ul;
constexpr unsigned long kMmcIocMultiCmd = 0xC008B301ul;

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);

    if ((request == kMmcIocCmd || request == kMmcIocMultiCmd) && isEmulatedNode(fd)) {
        std::lock_guard<std::mutex> lock(gCardLock);
        emmc_sim::CardModel* card = emulation().card.get();
        if (!card) {
            errno = EIO;
            return -1;
        }
        int error = request == kMmcIocCmd
                        ? card->execute(static_cast<struct mmc_ioc_cmd*>(arg))
                        : card->executeSequence(static_cast<struct mmc_ioc_multi_cmd*>(arg));
        if (error != 0) {
            errno = error;
            return -1;
        }
        return 0;
    }
    static IoctlFn next = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, request, arg);
}
