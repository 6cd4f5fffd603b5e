/*
 * Finds the eMMC, matches it to a known part, runs that part's routines and prints the report or
 * publishes the counters as properties. runTool drives the steps in order, and they share the
 * table record that identifyPart returns: it receives the sysfs names, then the open descriptor,
 * then the counters, and publishProperties reads it last. Failures are reported as messages while
 * the exit status stays 0, so a caller cannot tell them from success by the status.
 */
#include "mmc_tool.h"

#include "mmc_log.h"
#include "mmc_parts.h"

#include <android/log.h>
#include <cutils/properties.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tlvn_mmc {
namespace {

constexpr size_t kMaxArgLength = 50;
constexpr int kMaxBlockDevices = 5;
constexpr size_t kPathSize = 50;
constexpr size_t kSysfsValueSize = 50;
constexpr size_t kPropertyValueSize = 50;

enum class Command { HealthReport, PropertySet, Other };

void printUsage(const char* argv0) {
    const char* name = "tlvn_mmc_utils";
    if (argv0 && *argv0) {
        // Keeps only what follows the last slash, so "/system/bin/x" is shown as "x".
        const char* slash = std::strrchr(argv0, '/');
        name = slash ? slash + 1 : argv0;
    }
    std::printf("Usage:\n");
    std::printf("%s health_report\n", name);
    std::printf("\tPrints health_report of the device\n");
    std::printf("%s property_set\n", name);
    std::printf("\tSets system properties for the health_report data for metrics\n");
}

bool isDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The first mmcblk device without an SD configuration register: SD cards have one, eMMC has not.
bool findEmmc(char* device, size_t size) {
    // Tries mmcblk0 to mmcblk4 and leaves device unwritten when none fits.
    for (int n = 0; n < kMaxBlockDevices; ++n) {
        char path[kPathSize];
        std::snprintf(path, sizeof(path), "/sys/block/mmcblk%d", n);
        if (!isDirectory(path)) continue;
        std::snprintf(path, sizeof(path), "/sys/block/mmcblk%d/device/scr", n);
        if (exists(path)) continue;
        std::snprintf(device, size, "mmcblk%d", n);
        return true;
    }
    return false;
}

// The first word of a device attribute into value (kSysfsValueSize bytes); 0 or -1.
int readSysfsValue(const char* device, const char* attribute, char* value) {
    char path[kPathSize];
    std::snprintf(path, sizeof(path), "/sys/block/%s/device/%s", device, attribute);
    FILE* file = std::fopen(path, "r");
    int result = 0;
    if (!file) {
        std::perror("Error occured while opening file");
        result = -1;
    } else {
        // Takes at most 49 characters and adds a NUL, which fills the 50-byte buffer; an empty
        // file counts as a failure.
        if (std::fscanf(file, "%49s", value) != 1) {
            std::perror("Error occured while reading file");
            result = -1;
        }
        std::fclose(file);
    }
    static_assert(kSysfsValueSize == 50, "the scan width above leaves room for the NUL");
    if (result < 0) reportError("Error getting sysfs values, check permissions");
    return result;
}

void copyTruncated(char* to, size_t size, const char* from) {
    // Leaves room for the NUL: a 10-byte field keeps the first 9 characters.
    size_t length = strnlen(from, size - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

supported_mmc_t* identifyPart(const char* device) {
    char productName[kSysfsValueSize];
    char manfid[kSysfsValueSize];
    if (readSysfsValue(device, "name", productName) < 0) {
        reportError("Null part number");
        return nullptr;
    }
    if (readSysfsValue(device, "manfid", manfid) < 0) {
        reportError("Null manfid\n");
        return nullptr;
    }
    // Looked up with the full name, before it is shortened for the record. Without a match no
    // record is touched.
    supported_mmc_t* mmc = findSupportedMmc(productName);
    if (!mmc) return nullptr;
    copyTruncated(mmc->part_number, sizeof(mmc->part_number), productName);
    copyTruncated(mmc->manfid, sizeof(mmc->manfid), manfid);
    return mmc;
}

// The metrics collector reads 0 as "no data": a counter still at 0 goes out as -1.
long long published(int64_t counter) {
    // For example 0 becomes -1, an unreported -1 stays -1, and 7 stays 7.
    return counter == 0 ? -1 : static_cast<long long>(counter);
}

// A property that cannot be set is reported and skipped; the ones after it are still tried.
void publish(const char* key, const char* value) {
    if (property_set(key, value) != 0) {
        std::printf("Could not set property: %s with val %s\n", key, value);
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "Could not set property: %s with val %s",
                            key, value);
    }
}

void publishProperties(const supported_mmc_t* mmc) {
    char value[kPropertyValueSize];
    // Average first, then maximum, then the manufacturer id; the minimum is not published. An
    // average of 12 with no maximum starts "12 -1". Two 32-bit counts of up to 11 characters, a
    // 9-character id and two spaces take 33 of the 50 bytes.
    std::snprintf(value, sizeof(value), "%lld %lld %s", published(mmc->avg_tlc),
                  published(mmc->max_tlc), mmc->manfid);
    publish("sys.tlvn_bsp_diag.emmc.tlc", value);
    std::snprintf(value, sizeof(value), "%lld %lld %s", published(mmc->avg_slc),
                  published(mmc->max_slc), mmc->manfid);
    publish("sys.tlvn_bsp_diag.emmc.slc", value);
    std::snprintf(value, sizeof(value), "%lld %lld %s", published(mmc->avg_mlc),
                  published(mmc->max_mlc), mmc->manfid);
    publish("sys.tlvn_bsp_diag.emmc.mlc", value);
    std::snprintf(value, sizeof(value), "%s %s", mmc->part_number, mmc->manfid);
    publish("sys.tlvn_bsp_diag.emmc.part_num", value);
    std::snprintf(value, sizeof(value), "%lld %s", published(mmc->write_count), mmc->manfid);
    publish("sys.tlvn_bsp_diag.emmc.tbw", value);
}

} // namespace

int runTool(int argc, char** argv) {
    if (argc != 2 || std::strlen(argv[1]) > kMaxArgLength) {
        printUsage(argc > 0 ? argv[0] : nullptr);
        return 0;
    }
    Command command = Command::Other;
    // Compares 13 characters, the length of the word, so an argument that merely begins with it is
    // accepted too. The same holds for property_set with 12.
    if (std::strncmp(argv[1], "health_report", 13) == 0) {
        command = Command::HealthReport;
    } else if (std::strncmp(argv[1], "property_set", 12) == 0) {
        command = Command::PropertySet;
    }

    char device[16];
    if (!findEmmc(device, sizeof(device))) {
        reportError("Null mmc_blk");
        return 0;
    }
    supported_mmc_t* mmc = identifyPart(device);
    if (!mmc) {
        reportError("No matching mmc in supported_mmcs");
        return 0;
    }
    char path[kPathSize];
    std::snprintf(path, sizeof(path), "/dev/block/%s", device);
    // Opened before the routines run, since they get the descriptor only through the record.
    mmc->fd = open(path, O_RDWR | O_CLOEXEC);
    if (mmc->fd < 0) {
        reportError("device open failed");
        reportError("Unable to open FD");
        return 0;
    }

    // health_report runs just the report routine, in mode 1. Other commands first read the write
    // count, if the part has a routine for it, and then the report in mode 0. A failure ends the
    // chain, so properties are published only when the routines before them succeeded.
    if (command == Command::HealthReport) {
        if (mmc->read_health_report(mmc, 1) < 0) reportError("Health_report error");
    } else if (mmc->read_write_count && mmc->read_write_count(mmc, 0) < 0) {
        reportError("Write_count error");
    } else if (mmc->read_health_report(mmc, 0) < 0) {
        reportError("Health_repo error");
    } else if (command == Command::PropertySet) {
        publishProperties(mmc);
    } else {
        // An unknown command gets here only after the part was found and read without error.
        printUsage(argv[0]);
    }

    close(mmc->fd);
    // The record is global and outlives this run, so it must not keep the number of a closed
    // descriptor.
    mmc->fd = -1;
    __android_log_print(ANDROID_LOG_INFO, kLogTag, "Exiting");
    return 0;
}

} // namespace tlvn_mmc
