/*
 * Wraps malloc and free; freeing returns null, so one assignment can clear the pointer.
 */
#include <ak/ak_os.h>

#include <cstdlib>

extern "C" void* OSHeap_Malloc(size_t size) {
    return size == 0 ? nullptr : std::malloc(size);
}

extern "C" void* OSHeap_Free(void* p) {
    std::free(p);
    return nullptr;
}
