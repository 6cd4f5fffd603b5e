#pragma once

#include <memory>

#include "Connection.h"
#include "ControlLoop.h"

namespace android {
namespace internal {

class Runtime;

// A listening socket on the control thread: takes every pending connection (the transport
// refuses other users) and waits for each to say what it is.
class Acceptor : public Watch {
public:
    Acceptor(Runtime* runtime, std::unique_ptr<Listener> listener);

    int watchedFd() const override;
    void onReadable() override;

private:
    Runtime* const mRuntime;
    const std::unique_ptr<Listener> mListener;
};

// An accepted connection whose first frame, Hello, has not come yet.
class PendingConnection : public Watch {
public:
    PendingConnection(Runtime* runtime, std::unique_ptr<Connection> connection);

    int watchedFd() const override { return mFd; }
    void onReadable() override;

private:
    Runtime* const mRuntime;
    std::unique_ptr<Connection> mConnection;
    const int mFd;
};

}  // namespace internal
}  // namespace android
