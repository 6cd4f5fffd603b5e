// Inside the library only: the public OS layer keeps its four semaphore calls.
#pragma once

#include <ak/ak_os.h>

namespace akvela {

// Takes a count only when one is there at once: true when taken; false otherwise and for null.
bool semaphoreTryWait(OSSemaphore_t* semaphore);

} // namespace akvela
