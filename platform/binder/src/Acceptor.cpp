/*
 * Brings new connections in and sorts them by their first frame. The acceptor empties the
 * listener's queue into the runtime; a pending connection then waits for Hello, whose flags give
 * the kind and whose target gives the chain, and passes itself on.
 */
#include "Acceptor.h"

#include "Runtime.h"

namespace android {
namespace internal {

Acceptor::Acceptor(Runtime* runtime, std::unique_ptr<Listener> listener)
    : mRuntime(runtime), mListener(std::move(listener)) {}

int Acceptor::watchedFd() const { return mListener->fd(); }

void Acceptor::onReadable() {
    for (;;) {
        std::unique_ptr<Connection> connection;
        status_t status = mListener->accept(&connection);
        // Any status but OK ends this round. OK with no connection skips that one and goes on.
        if (status != OK) return;
        if (connection) mRuntime->onAccepted(std::move(connection));
    }
}

// The descriptor number is copied so that watchedFd() still answers once mConnection has been
// moved out.
PendingConnection::PendingConnection(Runtime* runtime, std::unique_ptr<Connection> connection)
    : mRuntime(runtime), mConnection(std::move(connection)), mFd(mConnection->fd()) {}

void PendingConnection::onReadable() {
    ConnectionKind kind;
    uint64_t chain;
    {
        Received received;
        status_t status = mConnection->receive(&received, true);
        if (status == WOULD_BLOCK) return;
        // Anything but a well-formed Hello first is not a binder peer: it is dropped here.
        if (status != OK || received.frame.type() != FrameType::Hello) {
            mRuntime->controlLoop().remove(this);
            return;
        }
        kind = static_cast<ConnectionKind>(received.frame.header.flags);
        chain = received.frame.header.target;
    }
    // This watch leaves the control loop before the connection goes to its next owner.
    mRuntime->controlLoop().remove(this);
    mRuntime->onHello(std::move(mConnection), kind, chain);
}

}  // namespace internal
}  // namespace android
