#pragma once

#include <stdint.h>

namespace android {
namespace internal {

// A forked child must not speak on its parent's connections: a reply meant for the parent
// could be read by the child, and a copy of a socket kept open in the child would hide the
// parent's death from its peers. So every binder socket is registered here; in the child of
// a fork they are all closed and the generation moves on, which tells every piece of binder
// state made before the fork that it is stale and must be left alone (not even closed).
uint64_t currentGeneration();

// Takes `fd` into the registry; returns it for convenience.
int registerFd(int fd);
// Closes `fd` if it belongs to the current generation (a stale one was closed at the fork).
void closeRegisteredFd(int fd, uint64_t generation);

// Runs `reset` in the child of every fork, after the sockets were closed, so state with
// locks the parent's threads may have held starts afresh. Adding the same hook twice is
// harmless.
void addForkChildHook(void (*reset)());

}  // namespace internal
}  // namespace android
