// Builds and inspects parcels as sequences of 4-byte words, so tests can spell out a wire layout
// and compare it with what a record or a proxy wrote.
#pragma once

#include <binder/Parcel.h>
#include <utils/Errors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace kiro {
namespace testing {

struct Wire {
    std::vector<int32_t> words;

    Wire& i(int32_t v) {
        words.push_back(v);
        return *this;
    }
    Wire& ints(std::initializer_list<int32_t> vs) {
        for (int32_t v : vs) words.push_back(v);
        return *this;
    }
    // A String16: length, the UTF-16 units and a terminator, padded to whole words.
    Wire& s(const std::string& text) {
        words.push_back(static_cast<int32_t>(text.size()));
        std::vector<uint16_t> units(text.begin(), text.end());
        units.push_back(0);
        if (units.size() % 2) units.push_back(0);
        for (size_t k = 0; k < units.size(); k += 2) {
            words.push_back(static_cast<int32_t>(units[k] | (uint32_t(units[k + 1]) << 16)));
        }
        return *this;
    }
    // A byte vector: count then the bytes, padded to whole words; empty is the count 0 alone.
    Wire& bytes(const std::vector<uint8_t>& data) {
        words.push_back(static_cast<int32_t>(data.size()));
        for (size_t k = 0; k < data.size(); k += 4) {
            uint32_t w = 0;
            for (size_t b = 0; b < 4 && k + b < data.size(); ++b) w |= uint32_t(data[k + b]) << (8 * b);
            words.push_back(static_cast<int32_t>(w));
        }
        return *this;
    }
    Wire& append(const Wire& other) {
        words.insert(words.end(), other.words.begin(), other.words.end());
        return *this;
    }

    // A parcel holding exactly these words, positioned at its start.
    void fill(android::Parcel* p) const {
        p->setData(reinterpret_cast<const uint8_t*>(words.data()), words.size() * sizeof(int32_t));
        p->setDataPosition(0);
    }
};

// The words of a parcel from `from` to its end.
inline std::vector<int32_t> wordsOf(const android::Parcel& p, size_t from = 0) {
    std::vector<int32_t> out((p.dataSize() - from) / sizeof(int32_t));
    if (!out.empty()) std::memcpy(out.data(), p.data() + from, out.size() * sizeof(int32_t));
    return out;
}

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
