// Payloads both ends of a test can make and check without sending them twice.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace corvel {
namespace testing {

inline std::vector<uint8_t> patternBytes(size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// FNV-1a.
inline uint32_t hashBytes(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

inline uint32_t patternHash(size_t size, unsigned seed) {
    const std::vector<uint8_t> bytes = patternBytes(size, seed);
    return hashBytes(bytes.data(), bytes.size());
}

}  // namespace testing
}  // namespace corvel
