/*
 * Turns binder status codes into readable text and builds gmock matchers on top of it. The three
 * matchers write the actual status to the result listener before comparing, so a mismatch shows
 * both the expectation and the value received, each as name and number.
 */
#pragma once

#include <string>

#include <gmock/gmock.h>
#include <utils/Errors.h>

namespace kiro {
namespace testing {

// "DEAD_OBJECT (-32)" rather than a bare number, so a failure says what went wrong.
inline const char* statusNameOnly(android::status_t status) {
    // The results are string literals, so the returned pointer stays valid for the life of the
    // program.
    switch (status) {
        case android::OK: return "OK";
        case android::UNKNOWN_ERROR: return "UNKNOWN_ERROR";
        case android::NO_MEMORY: return "NO_MEMORY";
        case android::INVALID_OPERATION: return "INVALID_OPERATION";
        case android::BAD_VALUE: return "BAD_VALUE";
        case android::BAD_TYPE: return "BAD_TYPE";
        case android::NAME_NOT_FOUND: return "NAME_NOT_FOUND";
        case android::PERMISSION_DENIED: return "PERMISSION_DENIED";
        case android::NO_INIT: return "NO_INIT";
        case android::ALREADY_EXISTS: return "ALREADY_EXISTS";
        case android::DEAD_OBJECT: return "DEAD_OBJECT";
        case android::FAILED_TRANSACTION: return "FAILED_TRANSACTION";
        case android::BAD_INDEX: return "BAD_INDEX";
        case android::NOT_ENOUGH_DATA: return "NOT_ENOUGH_DATA";
        case android::WOULD_BLOCK: return "WOULD_BLOCK";
        case android::TIMED_OUT: return "TIMED_OUT";
        case android::UNKNOWN_TRANSACTION: return "UNKNOWN_TRANSACTION";
        case android::FDS_NOT_ALLOWED: return "FDS_NOT_ALLOWED";
        case android::UNEXPECTED_NULL: return "UNEXPECTED_NULL";
        // A code outside the list stays identifiable because statusName appends the number: 7
        // becomes "unnamed status (7)".
        default: return "unnamed status";
    }
}

// "DEAD_OBJECT (-32)" rather than a bare number, so a failure says what went wrong.
inline std::string statusName(android::status_t status) {
    return std::string(statusNameOnly(status)) + " (" + std::to_string(status) + ")";
}

// The description is built from the expected value, so IsStatus(DEAD_OBJECT) reads "is DEAD_OBJECT
// (-32)".
MATCHER_P(IsStatus, expected, "is " + statusName(expected)) {
    *result_listener << "which is " << statusName(arg);
    return arg == expected;
}

MATCHER(IsOk, "is OK") {
    *result_listener << "which is " << statusName(arg);
    return arg == android::OK;
}

// Accepts whatever differs from OK, positive values included, not just the codes named above.
MATCHER(IsError, "is an error status") {
    *result_listener << "which is " << statusName(arg);
    return arg != android::OK;
}

}  // namespace testing
}  // namespace kiro
