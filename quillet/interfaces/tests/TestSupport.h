// Helpers shared by the interface tests: readable status names and raw parcel inspection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <android/log.h>
#include <binder/Parcel.h>
#include <gtest/gtest.h>
#include <utils/Errors.h>
#include <utils/String16.h>
#include <utils/String8.h>

namespace quillet_test {

// liblog drops debug lines by default; several log lines under test are debug lines.
inline const int kDebugLinesEnabled = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);

// Case labels need distinct values, so an alias such as NO_ERROR, which equals OK, cannot be added
// beside it.
inline std::string statusName(android::status_t status) {
    switch (status) {
    case android::OK: return "OK";
    case android::UNKNOWN_ERROR: return "UNKNOWN_ERROR";
    case android::NO_MEMORY: return "NO_MEMORY";
    case android::INVALID_OPERATION: return "INVALID_OPERATION";
    case android::BAD_VALUE: return "BAD_VALUE";
    case android::BAD_TYPE: return "BAD_TYPE";
    case android::NAME_NOT_FOUND: return "NAME_NOT_FOUND";
    case android::DEAD_OBJECT: return "DEAD_OBJECT";
    case android::FAILED_TRANSACTION: return "FAILED_TRANSACTION";
    case android::NOT_ENOUGH_DATA: return "NOT_ENOUGH_DATA";
    case android::UNKNOWN_TRANSACTION: return "UNKNOWN_TRANSACTION";
    case android::UNEXPECTED_NULL: return "UNEXPECTED_NULL";
    // Codes without a label are still printed as their number, so a failure message remains
    // usable.
    default: return "status " + std::to_string(status);
    }
}

// gtest passes the source text of both arguments before their values. The second text is unused
// because the expected status is printed by name, as in "result is BAD_TYPE, expected OK".
inline ::testing::AssertionResult hasStatus(const char* actualExpr, const char*,
                                            android::status_t actual, android::status_t expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualExpr << " is " << statusName(actual)
                                         << ", expected " << statusName(expected);
}

// The expansion ends in an open gtest assertion, so a caller can append context with <<. The full
// qualification lets it work outside quillet_test.
#define EXPECT_STATUS(actual, expected) \
    EXPECT_PRED_FORMAT2(::quillet_test::hasStatus, actual, expected)
// Returns from the enclosing function on failure, so it fits only functions returning void.
#define ASSERT_STATUS(actual, expected) \
    ASSERT_PRED_FORMAT2(::quillet_test::hasStatus, actual, expected)

// Reads what a writer produced, field by field, failing the test on any short read.
class ParcelReader {
public:
    // Keeps a reference, so the parcel must outlive the reader. Rewinding and reading move the
    // cursor that the caller sees too.
    explicit ParcelReader(const android::Parcel& parcel) : mParcel(parcel) {
        mParcel.setDataPosition(0);
    }
    int32_t i32() {
        int32_t value = 0;
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failed read the preset 0 is returned and the test goes on.
        EXPECT_STATUS(mParcel.readInt32(&value), android::OK);
        return value;
    }
    int64_t i64() {
        int64_t value = 0;
        EXPECT_STATUS(mParcel.readInt64(&value), android::OK);
        return value;
    }
    std::string str() {
        android::String16 value;
        EXPECT_STATUS(mParcel.readString16(&value), android::OK);
        return std::string(android::String8(value).string());
    }
    std::vector<uint8_t> inlineBytes(size_t count) {
        // The pointer refers to the parcel's own buffer, so the bytes are copied out below. Parcel
        // pads to four bytes: reading 5 moves the cursor by 8.
        const void* data = mParcel.readInplace(count);
        EXPECT_NE(data, nullptr);
        if (data == nullptr) return {};
        const auto* first = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(first, first + count);
    }
    bool atEnd() const { return mParcel.dataAvail() == 0; }

private:
    const android::Parcel& mParcel;
};

// The UUID layout as the peer writes it.
inline void writeUuidLayout(android::Parcel* parcel, int64_t most, int64_t least,
                            const char* className = "android.os.ParcelUuid") {
    // The class name comes first, then the high and the low half. The cursor is left at the end,
    // so a caller must rewind before reading.
    parcel->writeString16(android::String16(className));
    parcel->writeInt64(most);
    parcel->writeInt64(least);
}

} // namespace quillet_test
