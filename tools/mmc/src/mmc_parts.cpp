/*
 * Ties product names to the routines that read each part, and looks a part up by name. The lookup
 * returns a pointer into the table itself, so whatever a run stores stays in that shared record.
 */
#include "mmc_parts.h"

#include <cstring>

namespace tlvn_mmc {

// Counters start at -1 so that a part which does not report one publishes -1.
#define TLVN_MMC_PART(extractFn, writeCountFn, healthReportFn, ...)                     \
    {                                                                                   \
        {__VA_ARGS__, nullptr}, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, "", "",      \
            extractFn, writeCountFn, healthReportFn                                     \
    }

supported_mmc_t supported_mmcs[] = {
    TLVN_MMC_PART(extractBigEndian, family1WriteCount, family1HealthReport, "016G00", "016G01"),
    TLVN_MMC_PART(extractBigEndian, family2WriteCount, family2HealthReport, "008G30", "008GB0",
                  "008GB1", "016G30"),
    TLVN_MMC_PART(extractLittleEndian, nullptr, family3HealthReport, "hA8aP>"),
    TLVN_MMC_PART(extractLittleEndian, nullptr, family4HealthReport, "H8G4a2", "HAG4a2"),
    TLVN_MMC_PART(extractLittleEndian, nullptr, family5HealthReport, "DG4008", "DG4016"),
    TLVN_MMC_PART(extractLittleEndian, nullptr, family6HealthReport, "DJ4008", "DJ4016"),
    TLVN_MMC_PART(extractLittleEndian, nullptr, family7HealthReport, "AJTD4R", "8GTF4R"),
    {},
};

#undef TLVN_MMC_PART

supported_mmc_t* findSupportedMmc(const char* productName) {
    // Compared over the product name's length: a shortened name in sysfs still finds its part.
    size_t length = std::strlen(productName);
    // Stops at the empty last record, so every real row needs a health report routine.
    for (supported_mmc_t* mmc = supported_mmcs; mmc->read_health_report; ++mmc) {
        for (const char* const* part = mmc->part_numbers; *part; ++part) {
            // "8GTF4" finds "8GTF4R", but a longer "8GTF4R1" does not. The first hit in table
            // order wins: "016G" stops at "016G00". The name must not be empty, as a length of
            // zero matches the first row.
            if (std::strncmp(*part, productName, length) == 0) return mmc;
        }
    }
    return nullptr;
}

} // namespace tlvn_mmc
