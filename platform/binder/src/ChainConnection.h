#pragma once

#include <memory>

#include "CallChannel.h"
#include "ControlLoop.h"

namespace android {
namespace internal {

class Runtime;

// A connection a peer keeps for the calls of call chains that began in this process or
// passed through it: each call on it belongs to a chain a thread of this process waits in,
// and goes to that thread, which the pool's threads could not reach while they are all busy.
// Between calls the control thread watches it and reads the next call; while a call is
// served the connection is not watched, so only one thread touches it at a time. A call of a
// chain nobody waits in any more goes to the pool.
class ChainConnection : public Watch, public std::enable_shared_from_this<ChainConnection> {
public:
    ChainConnection(Runtime* runtime, std::unique_ptr<Connection> connection);

    int watchedFd() const override { return mFd; }
    void onReadable() override;

private:
    Runtime* const mRuntime;
    const int mFd;
    CallChannel mChannel;
};

}  // namespace internal
}  // namespace android
