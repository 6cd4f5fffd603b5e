// The parts the tool knows, and the record that one run fills for the part it found.
#pragma once

#include <cstdint>

namespace tlvn_mmc {

struct supported_mmc_t;

// Reads size (1 to 4) bytes at offset of a 512-byte report as a sign-extended 32-bit number.
using extract_fn = int64_t (*)(const uint8_t* report, int offset, int size);
// Fills the record's counters; mode 1 also prints the report. 0, or -1 on failure.
using routine_fn = int (*)(supported_mmc_t* mmc, int mode);

constexpr int kMaxPartNumbers = 9;
constexpr int kNameSize = 10;

struct supported_mmc_t {
    const char* part_numbers[kMaxPartNumbers + 1]; // ended by a null pointer
    int fd;
    int64_t write_count; // MB, 0 until a routine sets it
    int64_t min_tlc, max_tlc, avg_tlc;
    int64_t min_slc, max_slc, avg_slc;
    int64_t min_mlc, max_mlc, avg_mlc; // erase counts, -1 when the part does not report one
    char part_number[kNameSize]; // product name from sysfs, at most 9 characters
    char manfid[kNameSize];      // manufacturer id from sysfs, at most 9 characters
    extract_fn extract;
    routine_fn read_write_count; // null for parts that report the write count with the rest
    routine_fn read_health_report;
};

// The table, ended by an all-zero record. Writable: the matched record holds one run's results.
extern supported_mmc_t supported_mmcs[];

// The first record with a part number that begins with the whole product name, or null.
supported_mmc_t* findSupportedMmc(const char* productName);

int64_t extractBigEndian(const uint8_t* report, int offset, int size);
int64_t extractLittleEndian(const uint8_t* report, int offset, int size);

// Vendor routines, one pair per family of parts.
int family1WriteCount(supported_mmc_t* mmc, int mode);
int family1HealthReport(supported_mmc_t* mmc, int mode);
int family2WriteCount(supported_mmc_t* mmc, int mode);
int family2HealthReport(supported_mmc_t* mmc, int mode);
int family3HealthReport(supported_mmc_t* mmc, int mode);
int family4HealthReport(supported_mmc_t* mmc, int mode);
int family5HealthReport(supported_mmc_t* mmc, int mode);
int family6HealthReport(supported_mmc_t* mmc, int mode);
int family7HealthReport(supported_mmc_t* mmc, int mode);

} // namespace tlvn_mmc
