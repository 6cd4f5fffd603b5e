// Builds and inspects parcels as sequences of 4-byte words, so tests can spell out a wire layout
// and compare it with what a record, a proxy or a stub wrote.
#pragma once

#include <binder/Parcel.h>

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
    // An int64 as the parcel stores it: low word first.
    Wire& i64(int64_t v) {
        words.push_back(static_cast<int32_t>(static_cast<uint64_t>(v) & 0xffffffffu));
        words.push_back(static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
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

}  // namespace testing
}  // namespace kiro
