/*
 * Runs a program against an emulated eMMC: a temporary directory tree is bound over /sys/block and
 * /dev/block in a child's private mount namespace. The constructor builds the tree and a card file
 * from a DeviceSetup, run() forks the child, hands it the card file's path through the environment
 * and gathers exit status, output and journal, and the destructor deletes the tree. A layout error
 * is kept in error_, and run() then returns it without forking. Runs of one object share the
 * journal and output files under root_, so they must not overlap.
 */
#include "emmc_sim/EmulatedEmmc.h"

#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

extern char** environ;

namespace emmc_sim {
namespace {

// The flush comes before the stream state is read, so a write error still held in the buffer gives
// false, as a failed open does.
bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates each prefix in turn: "/tmp/a/b" makes "/tmp", "/tmp/a", then the whole path once find()
// returns npos, which also ends the loop. EEXIST is accepted, so parents may exist already.
bool makeDirs(const std::string& path) {
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool isDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// remove() handles files and empty directories alike; a nonzero result ends the nftw walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// Text from the child to the parent before exec; the pipe closes on a successful exec.
[[noreturn]] void childFail(int pipeFd, const char* what) {
    char message[256];
    int length = std::snprintf(message, sizeof(message), "%s: %s", what, std::strerror(errno));
    if (length > 0) {
        ssize_t ignored = write(pipeFd, message, static_cast<size_t>(length));
        (void)ignored;
    }
    // _exit leaves the stdio buffers copied from the parent unflushed, so the parent's pending
    // output is not written twice.
    _exit(126);
}

} // namespace

std::string familyProductName(int family) {
    static const char* const kNames[] = {"016G00", "008GB0", "hA8aP>", "H8G4a2",
                                         "DG4008", "DJ4016", "AJTD4R"};
    return family >= 1 && family <= 7 ? kNames[family - 1] : "UNKNWN";
}

// Families 1 and 2, 3 and 4, and 5 and 6 share an id, so telling them apart takes the product name
// as well.
std::string familyManfid(int family) {
    static const char* const kIds[] = {"0x000045", "0x000045", "0x000090", "0x000090",
                                       "0x000011", "0x000011", "0x000015"};
    return family >= 1 && family <= 7 ? kIds[family - 1] : "0x000000";
}

// Card and sysfs identity come from the same number, so the name and manfid a tool reads agree
// with the card that answers it.
DeviceSetup DeviceSetup::forFamily(int family) {
    DeviceSetup setup;
    setup.card = CardConfig::withCounters(family);
    BlockDevice emmc;
    emmc.productName = familyProductName(family);
    emmc.manfid = familyManfid(family);
    setup.devices.push_back(emmc);
    return setup;
}

EmulatedEmmc::EmulatedEmmc(const DeviceSetup& setup) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/emmc-sim-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        // root_ is still empty here, which tells the destructor that there is nothing to delete.
        return;
    }
    root_ = buffer.data();

    std::vector<std::string> nodes;
    bool ok = makeDirs(root_ + "/sys/block") && makeDirs(root_ + "/dev/block");
    for (const BlockDevice& device : setup.devices) {
        std::string dir = root_ + "/sys/block/" + device.name + "/device";
        // Once ok is false the short circuit skips every later step, but root_ is set, so a
        // half-built tree is still deleted.
        ok = ok && makeDirs(dir);
        if (device.productName) ok = ok && writeFile(dir + "/name", *device.productName + "\n");
        if (device.manfid) ok = ok && writeFile(dir + "/manfid", *device.manfid + "\n");
        if (device.sdCard) ok = ok && writeFile(dir + "/scr", "0235800001000000\n");
        if (device.node) {
            std::string node = root_ + "/dev/block/" + device.name;
            ok = ok && writeFile(node, "");
            // Only nodes listed in the card file are emulated; an ioctl on an SD card's node goes
            // on to the C library.
            if (!device.sdCard) nodes.push_back(node);
        }
    }
    // The nodes are named by their path under root_, though the tool opens them below /dev/block:
    // a bind mount keeps device and inode number, and the interposer compares those.
    ok = ok && writeFile(root_ + "/card.conf", setup.card.serialize(nodes, root_ + "/journal"));
    if (!ok) error_ = "could not lay out the emulated tree under " + root_;
}

EmulatedEmmc::~EmulatedEmmc() {
    // FTW_DEPTH visits a directory after its contents, when it can be removed; FTW_PHYS keeps the
    // walk from following symlinks out of the tree.
    if (!root_.empty()) nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool EmulatedEmmc::available(std::string* reason) {
    auto why = [reason](const std::string& text) {
        if (reason) *reason = text;
        return false;
    };
    if (geteuid() != 0) return why("a private mount namespace needs root");
    // Only /sys/block is required, since run() can supply a missing /dev/block itself.
    if (!isDirectory("/sys/block")) return why("this host has no /sys/block to mount over");
    // The trial runs in a child because unshare would move the calling process itself into the new
    // namespace.
    pid_t pid = fork();
    if (pid < 0) return why(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        bool made = unshare(CLONE_NEWNS) == 0 &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        _exit(made ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return why("the kernel refuses a private mount namespace here");
    return true;
}

RunResult EmulatedEmmc::run(const std::string& tool, const std::vector<std::string>& args,
                            const std::string& interposer, bool capture) const {
    RunResult result;
    if (!ok()) {
        result.failure = error_;
        return result;
    }
    const std::string journal = root_ + "/journal";
    const std::string outPath = root_ + "/stdout";
    const std::string errPath = root_ + "/stderr";
    // The interposer appends to the journal, so it is emptied here to keep an earlier run's lines
    // out of this result.
    writeFile(journal, "");

    // Everything the child needs is made before fork: after it only system calls run.
    std::vector<std::string> argStrings{tool};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argStrings is complete, as growing the vector would move the
    // strings; envStrings below follows the same rule.
    for (std::string& arg : argStrings) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    std::string preload = interposer;
#ifdef EMMC_SIM_PRELOAD_FIRST
    // A sanitizer runtime linked as a shared library must come first in the preload list.
    preload = std::string(EMMC_SIM_PRELOAD_FIRST) + ":" + preload;
#endif
    std::vector<std::string> envStrings;
    for (char** env = environ; *env; ++env) {
        // Inherited settings are dropped so that the two entries added below are the only ones of
        // their name.
        if (std::strncmp(*env, "LD_PRELOAD=", 11) == 0 ||
            std::strncmp(*env, "EMMC_SIM_CARD=", 14) == 0)
            continue;
        envStrings.emplace_back(*env);
    }
    envStrings.push_back("LD_PRELOAD=" + preload);
    envStrings.push_back("EMMC_SIM_CARD=" + root_ + "/card.conf");
    std::vector<char*> envp;
    for (std::string& env : envStrings) envp.push_back(&env[0]);
    envp.push_back(nullptr);

    const std::string sysBlock = root_ + "/sys/block";
    const std::string devBlock = root_ + "/dev/block";
    // Hosts without /dev/block (containers, minimal images) get a private /dev in the child:
    // a tmpfs holding the few host devices a program expects, reached through a bind of the
    // host's /dev made first, so the host's /dev is never written to.
    const bool needOwnDev = !isDirectory("/dev/block");
    const std::string hostDev = root_ + "/hostdev";
    if (needOwnDev) makeDirs(hostDev);
    static const char* const kDevices[] = {"null", "zero", "full", "random", "urandom", "tty"};
    std::vector<std::pair<std::string, std::string>> devices;  // host path, private path
    for (const char* name : kDevices)
        devices.emplace_back(hostDev + "/" + name, std::string("/dev/") + name);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.failure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    pid_t pid = fork();
    if (pid < 0) {
        result.failure = std::string("fork: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return result;
    }
    if (pid == 0) {
        close(report[0]);
        if (unshare(CLONE_NEWNS) != 0) childFail(report[1], "unshare");
        // Private first, so that the mounts below never reach the host's namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            childFail(report[1], "mount private");
        if (mount(sysBlock.c_str(), "/sys/block", nullptr, MS_BIND, nullptr) != 0)
            childFail(report[1], "bind /sys/block");
        if (needOwnDev) {
            if (mount("/dev", hostDev.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                childFail(report[1], "bind the host's /dev");
            if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0)
                childFail(report[1], "mount a private /dev");
            for (const auto& device : devices) {
                // A bind mount of a file needs an existing file as its target, so an empty one is
                // created first.
                int fd = open(device.second.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (fd >= 0) close(fd);
                // A device the host lacks is simply left out.
                if (fd < 0 || mount(device.first.c_str(), device.second.c_str(), nullptr, MS_BIND,
                                    nullptr) != 0)
                    unlink(device.second.c_str());
            }
            if (symlink("/proc/self/fd", "/dev/fd") != 0 || mkdir("/dev/block", 0755) != 0)
                childFail(report[1], "populate the private /dev");
        }
        if (mount(devBlock.c_str(), "/dev/block", nullptr, MS_BIND, nullptr) != 0)
            childFail(report[1], "bind /dev/block");
        if (capture) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // dup2 clears close-on-exec on descriptors 1 and 2, so the redirection survives exec
            // while out and err close.
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                childFail(report[1], "redirect output");
        }
        // execve does not search PATH, so tool must be a path to the program.
        execve(argv[0], argv.data(), envp.data());
        childFail(report[1], "exec");
    }
    // With the parent's own write end open, the read below would never see end of file after a
    // successful exec.
    close(report[1]);
    char message[256];
    ssize_t length;
    while ((length = read(report[0], message, sizeof(message))) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // No bytes means that exec succeeded; otherwise the message names the failed step, such as
    // "exec: No such file or directory".
    if (length > 0) result.failure.assign(message, static_cast<size_t>(length));
    // A tool killed by a signal is reported the way shells do it: SIGKILL, 9, gives 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (capture) {
        result.out = readFile(outPath);
        result.err = readFile(errPath);
    }
    std::istringstream lines(readFile(journal));
    for (std::string line; std::getline(lines, line);) result.journal.push_back(line);
    return result;
}

} // namespace emmc_sim
