// Advertising data comes straight from nearby radios: the parser must survive anything.
#include <android/bluetooth/le/ScanRecord.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Extended advertising tops out at 1650 bytes; more only slows the fuzzer down.
    if (size > 2048) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    using android::bluetooth::le::ScanRecord;
    ScanRecord record = ScanRecord::parseFromBytes(bytes);
    if (record.bytes.size() > size) __builtin_trap();
    return 0;
}
