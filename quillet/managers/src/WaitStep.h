// Internal hook of the wait loop, so tests can count the 5-second steps without sleeping them.
#pragma once

#include <functional>

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

#ifdef KIRO_TESTING
// Only in the testing build of the library. Replaces the sleep of each waiting step; the argument is the step's length in seconds. An
// empty function puts the real sleep back. Not for production use: set it before any manager
// waits, from one thread.
void setWaitStepSleepForTesting(std::function<void(unsigned seconds)> sleeper);
#endif

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
