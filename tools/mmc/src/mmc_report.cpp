/*
 * Decodes raw vendor reports into numbers. walkFields reads each row of a field list with the
 * part's own extractor, prints it in mode 1 and stores the counters it recognises in the record.
 */
#include "mmc_report.h"

#include <cstdio>
#include <cstring>

namespace tlvn_mmc {

int64_t extractBigEndian(const uint8_t* report, int offset, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        // Bytes 01 02 give 258 here and 513 in the little-endian version.
        value = (value << 8) | report[offset + i];
    }
    // Only a four-byte field can turn negative: FF FF FF FF gives -1, while FF FF gives 65535.
    return static_cast<int32_t>(value);
}

int64_t extractLittleEndian(const uint8_t* report, int offset, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | report[offset + i];
    }
    return static_cast<int32_t>(value);
}

namespace {

// Compares only the counter's length, so a row name may carry more text after it.
bool named(const char* rowName, const char* counter) {
    return std::strncmp(rowName, counter, std::strlen(counter)) == 0;
}

} // namespace

void walkFields(supported_mmc_t* mmc, const uint8_t* report, const health_field_t* list,
                int mode) {
    struct Counter {
        const char* name;
        int64_t supported_mmc_t::*field;
    };
    static const Counter kCounters[] = {
        {"Erase Count Min TLC", &supported_mmc_t::min_tlc},
        {"Erase Count Max TLC", &supported_mmc_t::max_tlc},
        {"Erase Count Avg TLC", &supported_mmc_t::avg_tlc},
        {"Erase Count Min SLC", &supported_mmc_t::min_slc},
        {"Erase Count Max SLC", &supported_mmc_t::max_slc},
        {"Erase Count Avg SLC", &supported_mmc_t::avg_slc},
        {"Erase Count Min MLC", &supported_mmc_t::min_mlc},
        {"Erase Count Max MLC", &supported_mmc_t::max_mlc},
        {"Erase Count Avg MLC", &supported_mmc_t::avg_mlc},
    };

    for (const health_field_t* row = list; row->name; ++row) {
        int64_t value = mmc->extract(report, row->offset, row->size);
        if (mode == 1) {
            std::printf("%s: %lld\n", row->name, static_cast<long long>(value));
        }
        if (named(row->name, "Total Write Size in MB")) {
            mmc->write_count = value;
        } else if (named(row->name, "Total Write Size in 100MB")) {
            // Brings the count to MB: 25 becomes 2500. The value is already 64 bits wide, so the
            // product cannot overflow.
            mmc->write_count = value * 100;
        } else {
            // A row that matches no counter is at most printed; if two rows match the same one,
            // the later value stays.
            for (const Counter& counter : kCounters) {
                if (named(row->name, counter.name)) {
                    mmc->*counter.field = value;
                    break;
                }
            }
        }
    }
}

} // namespace tlvn_mmc
