#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <utils/Errors.h>

#include "Wire.h"

namespace android {
namespace internal {

// Who is at the other end of a connection, from the kernel (SO_PEERCRED), never from a
// message the peer wrote.
struct Credentials {
    pid_t pid = 0;
    uid_t uid = 0;
};

class Connection;

// Frames up to this size go out as one contiguous piece.
constexpr size_t kSmallFrame = 8 * 1024;

// A frame received on a connection; the bytes stay valid while this lives. Destroying it
// hands its buffer back to the connection, so it must not outlive the connection.
class Received {
public:
    Received() = default;
    ~Received();
    Received(const Received&) = delete;
    Received& operator=(const Received&) = delete;
    // Moved only before the connection reads again: the buffer still goes back to it.
    Received(Received&& other) noexcept
        : frame(other.frame), mOwner(other.mOwner), mBuffer(std::move(other.mBuffer)) {
        other.mOwner = nullptr;
    }
    Received& operator=(Received&& other) noexcept;

    Frame frame{};

private:
    friend class Connection;
    Connection* mOwner = nullptr;
    std::unique_ptr<std::vector<uint8_t>> mBuffer;
};

// The socket transport of binder, and the only code that knows it is a socket: a
// SOCK_SEQPACKET Unix connection that carries whole frames, one datagram each where they fit
// (frames larger than a datagram go out as several, read back in one piece). Sending is safe
// from one thread at a time; so is receiving.
class Connection {
public:
    // Connects to the process listening at `path`, checks that it runs as this process's user
    // or as root, and announces `kind` (for a Chain connection, with its `chain`). Null on
    // failure.
    static std::unique_ptr<Connection> connect(const std::string& path, ConnectionKind kind,
                                               uint64_t chain = 0);

    // Whether a process listens at `path` and may be spoken to; its credentials in `out`.
    // Says nothing to it.
    static bool probe(const std::string& path, Credentials* out);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const Credentials& peer() const { return mPeer; }
    int fd() const { return mFd; }

    // Sends one frame made of `header` (sizes filled in here), `data` and `offsets`, and
    // after them the `path` that the header's pathLength counts.
    // DEAD_OBJECT when the peer is gone.
    status_t send(FrameHeader header, const uint8_t* data = nullptr, size_t dataSize = 0,
                  const uint32_t* offsets = nullptr, size_t objectCount = 0,
                  const uint32_t* path = nullptr);

    // Receives one whole frame. DEAD_OBJECT when the peer closed or died, BAD_VALUE for a
    // malformed frame (the caller then drops the connection), WOULD_BLOCK when `dontWait` and
    // nothing is there. With `wake` set (before the wait, or when a signal interrupts it) it
    // gives up with TIMED_OUT, having read nothing.
    status_t receive(Received* out, bool dontWait = false,
                     const std::atomic<bool>* wake = nullptr);

    // Wakes any thread blocked on this connection and makes its peer see the end.
    void shutdown();

private:
    friend class Listener;
    friend class Received;
    Connection(int fd, const Credentials& peer);

    std::unique_ptr<std::vector<uint8_t>> takeBuffer();
    void recycle(std::unique_ptr<std::vector<uint8_t>> buffer);
    status_t receiveRest(std::vector<uint8_t>* whole, size_t announced, size_t have);

    const int mFd;
    const uint64_t mGeneration;
    const Credentials mPeer;
    size_t mMaxDatagram;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> mSpare;
    uint8_t mSendScratch[kSmallFrame];
};

// The socket a process listens on for connections from other processes.
class Listener {
public:
    // Binds `path` (replacing a stale socket left by a process that died). Null on failure.
    static std::unique_ptr<Listener> listen(const std::string& path);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int fd() const { return mFd; }
    const std::string& path() const { return mPath; }

    // Takes one pending connection without blocking: WOULD_BLOCK when none is pending; OK
    // with a null connection when the peer runs as another user (other than root) and was
    // refused by closing it at once, or vanished before it was taken.
    status_t accept(std::unique_ptr<Connection>* out);

private:
    Listener(int fd, std::string path);
    const int mFd;
    const uint64_t mGeneration;
    const std::string mPath;
};

// Whether a peer running as `uid` may talk to this process: the same user, or root.
bool peerUidAllowed(uid_t uid);

}  // namespace internal
}  // namespace android
