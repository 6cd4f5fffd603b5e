#include "Connection.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include <log/log.h>

#include "Generation.h"

#undef LOG_TAG
#define LOG_TAG "binder"

namespace android {
namespace internal {

namespace {

// The largest single datagram either end uses. It holds a 64 KiB call with room to spare,
// and stays below the send buffer a process may ask for without privileges, so that a
// common large call still costs one system call each way.
constexpr size_t kMaxDatagram = 128 * 1024 + 4096;
// Asked for on every socket; the kernel caps it at its limit for unprivileged processes.
constexpr int kSendBuffer = 1024 * 1024;
// Received frames begin this far into a page. The kernel's copy into a receive buffer that
// begins at the start of a heap block (16 bytes into a page) ran at a third of its speed: a
// 64 KiB datagram took 70 µs instead of 21 µs a few bytes further on.
constexpr size_t kPageOffset = 64;
constexpr size_t kPage = 4096;
constexpr size_t kBufferSize = kMaxDatagram + 2 * kPage;

uint8_t* frameStart(std::vector<uint8_t>& buffer) {
    const auto base = reinterpret_cast<uintptr_t>(buffer.data());
    return reinterpret_cast<uint8_t*>(((base + kPage - 1) & ~(kPage - 1)) + kPageOffset);
}

void tuneSocket(int fd) {
    int size = kSendBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
}

size_t maxDatagramFor(int fd) {
    int size = 0;
    socklen_t len = sizeof(size);
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &len) != 0 || size <= 0) return 16 * 1024;
    // The kernel refuses a datagram larger than the send buffer less its bookkeeping.
    const size_t usable = static_cast<size_t>(size) > 4096 ? static_cast<size_t>(size) - 4096 : 1024;
    return std::min(kMaxDatagram, usable);
}

bool readCredentials(int fd, Credentials* out) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    out->pid = cred.pid;
    out->uid = cred.uid;
    return true;
}

bool fillAddress(const std::string& path, struct sockaddr_un* addr) {
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr->sun_path)) return false;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

status_t errnoToStatus(int err) {
    switch (err) {
        case EAGAIN: return WOULD_BLOCK;
        case EMSGSIZE: return FAILED_TRANSACTION;
        case ENOMEM:
        case ENOBUFS: return NO_MEMORY;
        default: return DEAD_OBJECT;
    }
}

}  // namespace

bool peerUidAllowed(uid_t uid) { return uid == geteuid() || uid == 0; }

Received::~Received() {
    if (mOwner != nullptr && mBuffer) mOwner->recycle(std::move(mBuffer));
}

Received& Received::operator=(Received&& other) noexcept {
    if (this == &other) return *this;
    if (mOwner != nullptr && mBuffer) mOwner->recycle(std::move(mBuffer));
    frame = other.frame;
    mOwner = other.mOwner;
    mBuffer = std::move(other.mBuffer);
    other.mOwner = nullptr;
    return *this;
}

Connection::Connection(int fd, const Credentials& peer)
    : mFd(fd), mGeneration(currentGeneration()), mPeer(peer), mMaxDatagram(maxDatagramFor(fd)) {}

Connection::~Connection() { closeRegisteredFd(mFd, mGeneration); }

std::unique_ptr<Connection> Connection::connect(const std::string& path, ConnectionKind kind,
                                               uint64_t chain) {
    struct sockaddr_un addr;
    if (!fillAddress(path, &addr)) return nullptr;
    const int fd = registerFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd < 0) return nullptr;
    const uint64_t generation = currentGeneration();
    tuneSocket(fd);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    Credentials peer;
    if (rc != 0 || !readCredentials(fd, &peer)) {
        closeRegisteredFd(fd, generation);
        return nullptr;
    }
    // The directory is private, but a socket in it could still belong to a process that was
    // started as someone else; speak only to our own user or root.
    if (!peerUidAllowed(peer.uid)) {
        ALOGE("refusing to talk to %s: it runs as uid %u", path.c_str(), peer.uid);
        closeRegisteredFd(fd, generation);
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection(fd, peer));
    FrameHeader hello{};
    hello.type = static_cast<uint16_t>(FrameType::Hello);
    hello.flags = static_cast<uint32_t>(kind);
    hello.target = chain;
    if (connection->send(hello) != OK) return nullptr;
    return connection;
}

bool Connection::probe(const std::string& path, Credentials* out) {
    struct sockaddr_un addr;
    if (!fillAddress(path, &addr)) return false;
    const int fd = registerFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd < 0) return false;
    const uint64_t generation = currentGeneration();
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    Credentials peer;
    const bool ok = rc == 0 && readCredentials(fd, &peer) && peerUidAllowed(peer.uid);
    closeRegisteredFd(fd, generation);
    if (ok) *out = peer;
    return ok;
}

status_t Connection::send(FrameHeader header, const uint8_t* data, size_t dataSize,
                          const uint32_t* offsets, size_t objectCount, const uint32_t* path) {
    header.magic = kFrameMagic;
    header.dataSize = static_cast<uint32_t>(dataSize);
    header.objectCount = static_cast<uint32_t>(objectCount);
    const size_t pathSize = chainPathWords(header.pathLength) * sizeof(uint32_t);
    const size_t total = sizeof(header) + dataSize + objectCount * sizeof(uint32_t) + pathSize;
    // A small frame is laid out in one piece and goes out with send, which the kernel takes
    // for less than a sendmsg with its vector of parts to import.
    if (total <= kSmallFrame && total <= mMaxDatagram) {
        const void* whole = &header;
        if (total > sizeof(header)) {
            uint8_t* out = mSendScratch;
            memcpy(out, &header, sizeof(header));
            if (dataSize > 0) memcpy(out + sizeof(header), data, dataSize);
            if (objectCount > 0) {
                memcpy(out + sizeof(header) + dataSize, offsets, objectCount * sizeof(uint32_t));
            }
            if (pathSize > 0) memcpy(out + total - pathSize, path, pathSize);
            whole = out;
        }
        ssize_t n;
        do {
            n = ::send(mFd, whole, total, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n < 0 ? errnoToStatus(errno) : OK;
    }
    struct iovec parts[4] = {
            {&header, sizeof(header)},
            {const_cast<uint8_t*>(data), dataSize},
            {const_cast<uint32_t*>(offsets), objectCount * sizeof(uint32_t)},
            {const_cast<uint32_t*>(path), pathSize},
    };
    // Each datagram takes the next slice of the parts laid end to end.
    size_t sent = 0;
    while (sent < total) {
        const size_t chunk = std::min(mMaxDatagram, total - sent);
        struct iovec iov[4];
        int count = 0;
        size_t skip = sent;
        size_t want = chunk;
        for (const struct iovec& part : parts) {
            if (want == 0) break;
            if (skip >= part.iov_len) {
                skip -= part.iov_len;
                continue;
            }
            const size_t take = std::min(part.iov_len - skip, want);
            iov[count].iov_base = static_cast<uint8_t*>(part.iov_base) + skip;
            iov[count].iov_len = take;
            ++count;
            want -= take;
            skip = 0;
        }
        struct msghdr msg {};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        ssize_t n;
        do {
            n = sendmsg(mFd, &msg, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return errnoToStatus(errno);
        sent += chunk;
    }
    return OK;
}

std::unique_ptr<std::vector<uint8_t>> Connection::takeBuffer() {
    if (!mSpare.empty()) {
        auto buffer = std::move(mSpare.back());
        mSpare.pop_back();
        return buffer;
    }
    return std::make_unique<std::vector<uint8_t>>(kBufferSize);
}

void Connection::recycle(std::unique_ptr<std::vector<uint8_t>> buffer) {
    // Only datagram-sized buffers come back; a reassembled large frame's memory goes.
    if (buffer->size() == kBufferSize && mSpare.size() < 4) mSpare.push_back(std::move(buffer));
}

status_t Connection::receive(Received* out, bool dontWait, const std::atomic<bool>* wake) {
    // seq_cst: read in one order with the waker's look at whether this thread waits, so
    // either the wake is seen here or the waker signals the wait.
    if (wake != nullptr && wake->load()) return TIMED_OUT;
    auto buffer = takeBuffer();
    ssize_t n;
    uint8_t* const start = frameStart(*buffer);
    for (;;) {
        // MSG_TRUNC: the datagram's whole length even when it did not fit.
        n = recv(mFd, start, kMaxDatagram, MSG_TRUNC | (dontWait ? MSG_DONTWAIT : 0));
        if (n >= 0) break;
        if (errno != EINTR) break;
        if (wake != nullptr && wake->load()) {
            recycle(std::move(buffer));
            return TIMED_OUT;
        }
    }
    if (n == 0) {
        recycle(std::move(buffer));
        return DEAD_OBJECT;
    }
    if (n < 0) {
        const int err = errno;
        recycle(std::move(buffer));
        return err == EAGAIN ? WOULD_BLOCK : DEAD_OBJECT;
    }
    if (static_cast<size_t>(n) > kMaxDatagram) {
        recycle(std::move(buffer));
        return BAD_VALUE;
    }
    const size_t have = static_cast<size_t>(n);
    Frame frame;
    // Most frames come whole in one datagram: checked once, where they arrived.
    if (decodeFrame(start, have, &frame) == OK) {
        out->frame = frame;
        out->mOwner = this;
        out->mBuffer = std::move(buffer);
        return OK;
    }
    // Otherwise only the first part of a larger frame is well-formed.
    const size_t announced = announcedFrameSize(start, have);
    if (announced <= have) {
        recycle(std::move(buffer));
        return BAD_VALUE;
    }
    auto whole = std::make_unique<std::vector<uint8_t>>(start, start + have);
    recycle(std::move(buffer));
    status_t status = receiveRest(whole.get(), announced, have);
    if (status != OK) return status;
    status = decodeFrame(whole->data(), announced, &frame);
    if (status != OK) return status;
    out->frame = frame;
    out->mOwner = this;
    out->mBuffer = std::move(whole);
    return OK;
}

status_t Connection::receiveRest(std::vector<uint8_t>* whole, size_t announced, size_t have) {
    auto chunk = takeBuffer();
    // The buffer grows only by what actually arrives, whatever size the header announced.
    while (have < announced) {
        uint8_t* const start = frameStart(*chunk);
        struct iovec iov = {start, kMaxDatagram};
        struct msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        ssize_t n;
        do {
            n = recvmsg(mFd, &msg, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            recycle(std::move(chunk));
            return DEAD_OBJECT;
        }
        if ((msg.msg_flags & MSG_TRUNC) != 0 || static_cast<size_t>(n) > announced - have) {
            recycle(std::move(chunk));
            return BAD_VALUE;
        }
        whole->insert(whole->end(), start, start + n);
        have += static_cast<size_t>(n);
    }
    recycle(std::move(chunk));
    return OK;
}

void Connection::shutdown() { ::shutdown(mFd, SHUT_RDWR); }

Listener::Listener(int fd, std::string path)
    : mFd(fd), mGeneration(currentGeneration()), mPath(std::move(path)) {}

Listener::~Listener() { closeRegisteredFd(mFd, mGeneration); }

std::unique_ptr<Listener> Listener::listen(const std::string& path) {
    struct sockaddr_un addr;
    if (!fillAddress(path, &addr)) {
        ALOGE("socket path too long: %s", path.c_str());
        return nullptr;
    }
    const int fd = registerFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd < 0) return nullptr;
    const uint64_t generation = currentGeneration();
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ALOGE("cannot listen at %s: %s", path.c_str(), strerror(errno));
        closeRegisteredFd(fd, generation);
        return nullptr;
    }
    return std::unique_ptr<Listener>(new Listener(fd, path));
}

status_t Listener::accept(std::unique_ptr<Connection>* out) {
    out->reset();
    int raw;
    do {
        raw = accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        // A connection that failed between connect and accept is just gone; keep going.
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? WOULD_BLOCK
               : (errno == ECONNABORTED || errno == EPROTO) ? OK : UNKNOWN_ERROR;
    }
    const int fd = registerFd(raw);
    const uint64_t generation = currentGeneration();
    Credentials peer;
    if (!readCredentials(fd, &peer) || !peerUidAllowed(peer.uid)) {
        ALOGW("refused a connection from uid %u (pid %d)", peer.uid, peer.pid);
        closeRegisteredFd(fd, generation);
        return OK;
    }
    tuneSocket(fd);
    out->reset(new Connection(fd, peer));
    return OK;
}

}  // namespace internal
}  // namespace android
