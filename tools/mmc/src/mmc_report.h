// Field lists of the vendor reports and the walk that prints them and fills the counters.
#pragma once

#include "mmc_parts.h"

#include <cstddef>

namespace tlvn_mmc {

struct health_field_t {
    const char* name; // null ends a list
    int offset;
    int size;
};

// True when every row reads 1 to 4 bytes inside a 512-byte report, so lists can be checked
// where they are defined.
template <size_t N>
constexpr bool fieldsFitReport(const health_field_t (&list)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) {
        if (!list[i].name || list[i].size < 1 || list[i].size > 4 || list[i].offset < 0 ||
            list[i].offset + list[i].size > 512)
            return false;
    }
    return list[N - 1].name == nullptr;
}

// In list order: prints "name: value" in mode 1, and stores the counters the row names.
void walkFields(supported_mmc_t* mmc, const uint8_t* report, const health_field_t* list,
                int mode);

} // namespace tlvn_mmc
