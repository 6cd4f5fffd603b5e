/*
 * Turns a readable event into at most one call: the control thread reads it and stops watching the
 * socket, then a job serves it and, if the connection survives, has it watched again.
 */
#include "ChainConnection.h"

#include <functional>

#include "Runtime.h"

namespace android {
namespace internal {

// Members initialize in declaration order, so the descriptor is read before the move empties the
// pointer.
ChainConnection::ChainConnection(Runtime* runtime, std::unique_ptr<Connection> connection)
    : mRuntime(runtime), mFd(connection->fd()), mChannel(std::move(connection)) {}

void ChainConnection::onReadable() {
    Received received;
    const status_t status = mChannel.pollFrame(&received);
    if (status == WOULD_BLOCK) return;
    mRuntime->controlLoop().remove(this);
    if (status != OK) return;
    const Frame& frame = received.frame;
    // Sequence 2 and thread 7 give 0x200000007.
    const uint64_t chain = (static_cast<uint64_t>(frame.header.sequence) << 32) |
                           frame.header.chainThread;
    // std::function needs a copyable callable and Received can only be moved, so the job shares
    // it.
    auto held = std::make_shared<Received>(std::move(received));
    std::shared_ptr<ChainConnection> self = shared_from_this();
    std::function<void()> job = [self, held]() mutable {
        const bool alive = self->mChannel.serveChainCall(held->frame);
        // The frame's buffer goes back to the connection before the control thread may read
        // from it again.
        held.reset();
        if (alive) self->mRuntime->controlLoop().add(self);
        self.reset();
    };
    if (mRuntime->handToChain(chain, job)) return;
    mRuntime->pool().post(std::move(job));
}

}  // namespace internal
}  // namespace android
