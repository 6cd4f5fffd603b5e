/*
 * Validates frames received on a binder connection and answers whether a process may be waiting in
 * a call's chain. One size calculation serves both the early look at a header and the full decode,
 * so the two agree on a frame's length. Decoding copies the header but leaves data, offsets and
 * path as pointers into the caller's buffer, which must outlive the decoded frame.
 */
#include "Wire.h"

#include <string.h>

#include "FlatBinder.h"

namespace android {
namespace internal {

namespace {

bool carriesPayload(FrameType type) {
    return type == FrameType::Transaction || type == FrameType::Reply;
}

bool knownType(uint16_t type) {
    return type >= static_cast<uint16_t>(FrameType::Hello) &&
           type <= static_cast<uint16_t>(FrameType::Release);
}

// Zero can stand for refusal because an accepted header announces at least its own 40 bytes. With
// 32 data bytes, two objects and a path of one pid, the result is 40 + 32 + 8 + 4 = 84.
size_t announcedSize(const FrameHeader& header) {
    if (header.magic != kFrameMagic) return 0;
    if (header.dataSize > kMaxTransactionData) return 0;
    // Bounding the count by the data size also keeps the multiplication below small.
    if (header.objectCount > header.dataSize / sizeof(FlatBinder)) return 0;
    if (header.pathLength > kMaxChainPath && header.pathLength != kChainPathLost) return 0;
    return sizeof(FrameHeader) + header.dataSize + header.objectCount * sizeof(uint32_t) +
           chainPathWords(header.pathLength) * sizeof(uint32_t);
}

}  // namespace

bool mayWaitInChain(const Frame& frame, pid_t pid) {
    // Rebuilds the value makeChain packs: process in the high half, thread in the low.
    const uint64_t chain = (static_cast<uint64_t>(frame.header.sequence) << 32) |
                           frame.header.chainThread;
    if (chainProcess(chain) == pid || frame.header.pathLength == kChainPathLost) return true;
    for (size_t i = 0; i < chainPathWords(frame.header.pathLength); ++i) {
        int32_t member;
        memcpy(&member, frame.path + i * sizeof(member), sizeof(member));
        if (member == pid) return true;
    }
    return false;
}

size_t announcedFrameSize(const uint8_t* buffer, size_t len) {
    if (len < sizeof(FrameHeader)) return 0;
    FrameHeader header;
    memcpy(&header, buffer, sizeof(header));
    return announcedSize(header);
}

status_t decodeFrame(const uint8_t* buffer, size_t len, Frame* out) {
    if (len < sizeof(FrameHeader)) return BAD_VALUE;
    FrameHeader header;
    memcpy(&header, buffer, sizeof(header));
    const size_t announced = announcedSize(header);
    // Equality refuses both truncated frames and trailing bytes; every read below relies on it.
    if (announced == 0 || announced != len) return BAD_VALUE;
    if (!knownType(header.type)) return BAD_VALUE;
    const auto type = static_cast<FrameType>(header.type);
    if (!carriesPayload(type) && (header.dataSize != 0 || header.objectCount != 0)) {
        return BAD_VALUE;
    }
    if (type != FrameType::Transaction && header.pathLength != 0) return BAD_VALUE;
    if (type == FrameType::Hello && header.flags != static_cast<uint32_t>(ConnectionKind::Calls) &&
        header.flags != static_cast<uint32_t>(ConnectionKind::Link) &&
        header.flags != static_cast<uint32_t>(ConnectionKind::Chain)) {
        return BAD_VALUE;
    }
    const uint8_t* data = buffer + sizeof(FrameHeader);
    const auto* offsets = reinterpret_cast<const uint32_t*>(data + header.dataSize);
    size_t nextFree = 0;
    for (uint32_t i = 0; i < header.objectCount; ++i) {
        uint32_t offset;
        // The offsets follow the data directly, so a data size that is no multiple of 4 leaves
        // them unaligned; hence the copy.
        memcpy(&offset, &offsets[i], sizeof(offset));
        // Objects sit on 4-byte slots, in order, without overlapping one another.
        if ((offset & 3) != 0 || offset < nextFree) return BAD_VALUE;
        // The first test keeps the subtraction from wrapping. Offset 12 in 16 data bytes leaves 4,
        // too few for an object.
        if (offset > header.dataSize || header.dataSize - offset < sizeof(FlatBinder)) {
            return BAD_VALUE;
        }
        FlatBinder flat;
        memcpy(&flat, data + offset, sizeof(flat));
        if (flat.type != kFlatBinderType || flat.ownerPid <= 0) return BAD_VALUE;
        nextFree = offset + sizeof(FlatBinder);
    }
    const uint8_t* path = data + header.dataSize + header.objectCount * sizeof(uint32_t);
    for (size_t i = 0; i < chainPathWords(header.pathLength); ++i) {
        int32_t pid;
        memcpy(&pid, path + i * sizeof(pid), sizeof(pid));
        if (pid <= 0) return BAD_VALUE;
    }
    // Written only after every check has passed, so a refused frame leaves `out` untouched.
    out->header = header;
    out->data = data;
    out->offsets = header.objectCount > 0 ? offsets : nullptr;
    out->path = chainPathWords(header.pathLength) > 0 ? path : nullptr;
    return OK;
}

}  // namespace internal
}  // namespace android
