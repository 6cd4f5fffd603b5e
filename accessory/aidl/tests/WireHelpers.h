// The word-level parcel helpers, and status names for the accessory tests' failure messages.
#pragma once

#include <parceltest/Wire.h>
#include <utils/Errors.h>

#include <gtest/gtest.h>

#include <string>

namespace kiro {
namespace testing {

// Status names instead of bare numbers in failure messages.
inline std::string statusName(android::status_t s) {
    switch (s) {
        case android::OK: return "OK";
        case android::UNKNOWN_ERROR: return "UNKNOWN_ERROR";
        case android::NO_MEMORY: return "NO_MEMORY";
        case android::INVALID_OPERATION: return "INVALID_OPERATION";
        case android::BAD_VALUE: return "BAD_VALUE";
        case android::BAD_TYPE: return "BAD_TYPE";
        case android::NAME_NOT_FOUND: return "NAME_NOT_FOUND";
        case android::PERMISSION_DENIED: return "PERMISSION_DENIED";
        case android::NO_INIT: return "NO_INIT";
        case android::DEAD_OBJECT: return "DEAD_OBJECT";
        case android::FAILED_TRANSACTION: return "FAILED_TRANSACTION";
        case android::UNKNOWN_TRANSACTION: return "UNKNOWN_TRANSACTION";
        case android::NOT_ENOUGH_DATA: return "NOT_ENOUGH_DATA";
        case android::UNEXPECTED_NULL: return "UNEXPECTED_NULL";
        default: return "status " + std::to_string(s);
    }
}

#define EXPECT_STATUS(expected, actual) \
    EXPECT_EQ(::kiro::testing::statusName(expected), ::kiro::testing::statusName(actual))

}  // namespace testing
}  // namespace kiro
