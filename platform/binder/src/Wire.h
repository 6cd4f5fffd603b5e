#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <utils/Errors.h>

namespace android {
namespace internal {

// One message on a binder connection: a fixed header, then `dataSize` bytes of parcel data,
// then `objectCount` 32-bit offsets of the binder objects inside that data, then (a two-way
// call's only) the pids of its chain's path, `pathLength` of them.
//
// Call connections carry Transaction, Reply and BufferDone; links (one per pair of processes,
// opened by the one that holds references) carry Acquire, AcquireResult and Release. Every
// connection begins with Hello, which names its kind.
enum class FrameType : uint16_t {
    Hello = 1,
    Transaction = 2,
    Reply = 3,
    // The receiver of a message that carried binder objects holds its own references now,
    // so the sender may drop the ones it kept for the trip.
    BufferDone = 4,
    Acquire = 5,
    AcquireResult = 6,
    Release = 7,
};

enum class ConnectionKind : uint32_t {
    Calls = 1,
    Link = 2,
    // Two-way calls of call chains that began in the receiver or passed through it, each
    // naming its chain (the Hello's target names the first call's): one of a chain a thread
    // of the receiver waits in goes to that thread, not to the pool.
    Chain = 3,
};

// A call chain: the process and thread whose two-way call began it. Every two-way call made
// while serving a two-way call carries the chain of the call being served.
constexpr uint64_t makeChain(pid_t pid, pid_t tid) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(pid)) << 32) | static_cast<uint32_t>(tid);
}
constexpr pid_t chainProcess(uint64_t chain) { return static_cast<pid_t>(chain >> 32); }

// A chain's path: the processes with a thread waiting in the chain, other than the chain's own
// process and the call's sender (the receiver knows those two already, so a call of a chain
// that has not gone past its first callee carries no path). A call back to a process in the
// path goes on a Chain connection, where it reaches the waiting thread even when that
// process's pool is all busy; a call to any other process needs no such detour.
constexpr size_t kMaxChainPath = 16;
// In place of a length: the path grew past kMaxChainPath and was dropped, so every process
// may be in the chain (the call carries no pids).
constexpr uint16_t kChainPathLost = 0xffff;
constexpr size_t chainPathWords(uint16_t pathLength) {
    return pathLength == kChainPathLost ? 0 : pathLength;
}

struct FrameHeader {
    uint32_t magic;
    uint16_t type;
    // Transaction: the length of the chain's path (or kChainPathLost). Zero on other frames.
    uint16_t pathLength;
    // Transaction: the call's flags. Hello: the connection kind.
    uint32_t flags;
    // Transaction: the call's code. Reply and AcquireResult: a status_t.
    int32_t code;
    // Transaction, Acquire, AcquireResult, Release: the object's number in the receiver.
    // Hello of a Chain connection: the chain.
    uint64_t target;
    // Pairs an AcquireResult with its Acquire. Transaction: the chain's process.
    uint32_t sequence;
    uint32_t dataSize;
    uint32_t objectCount;
    // Transaction: the chain's thread.
    uint32_t chainThread;
};
static_assert(sizeof(FrameHeader) == 40, "frame header is 40 bytes");
static_assert(offsetof(FrameHeader, target) == 16, "target at 16");
static_assert(offsetof(FrameHeader, dataSize) == 28, "data size at 28");

constexpr uint32_t kFrameMagic = 0x3146424b;  // "KBF1"

// The largest parcel one transaction may carry; larger ones fail with FAILED_TRANSACTION.
constexpr size_t kMaxTransactionData = 1u << 20;
// What a frame can add to its data: the header, one offset per 16-byte object and a path.
constexpr size_t kMaxFrameSize = sizeof(FrameHeader) + kMaxTransactionData +
                                 (kMaxTransactionData / 16) * sizeof(uint32_t) +
                                 kMaxChainPath * sizeof(uint32_t);

// A frame checked by decodeFrame: pointers into the buffer it was decoded from.
struct Frame {
    FrameHeader header;
    const uint8_t* data;
    const uint32_t* offsets;
    // chainPathWords(header.pathLength) pids, each above zero; may be unaligned.
    const uint8_t* path;

    FrameType type() const { return static_cast<FrameType>(header.type); }
};

// Whether the process `pid`, receiving the two-way call `frame` from another process, may have
// a thread waiting in the call's chain: only the chain's own process and those in its path can
// (a lost path may hold any).
bool mayWaitInChain(const Frame& frame, pid_t pid);

// The total size a frame announces in its header, or 0 when the header is not one of ours
// or announces more than kMaxFrameSize (or a path longer than kMaxChainPath); enough to know
// how much more to receive.
size_t announcedFrameSize(const uint8_t* buffer, size_t len);

// Checks a complete received frame and fills `out`. BAD_VALUE when anything is off: the
// magic, an unknown type, sizes that do not add up to `len`, payload or a path on a frame type
// that has none, offsets out of order, unaligned, overlapping or past the data, an object that
// is not a well-formed binder object, or a path's pid that is not above zero. `buffer` must
// be 4-byte aligned.
status_t decodeFrame(const uint8_t* buffer, size_t len, Frame* out);

}  // namespace internal
}  // namespace android
