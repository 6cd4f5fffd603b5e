// What only this host's binder offers, for the simulated services: a service on the device sends
// the callbacks a request causes from threads of its own, after it has answered the request, and
// a simulation that answers first and calls back from the serving thread keeps that order
// without a thread hop. Product code has no business here.
#pragma once

#include <functional>

namespace android {
namespace host {

// Runs `work` on the calling thread once the reply to the two-way call it serves has been sent
// (or could not be), after the work that call left before; the next call on the same connection
// waits for it. A thread that serves no two-way call runs `work` at once.
void afterReply(std::function<void()> work);

}  // namespace host
}  // namespace android
