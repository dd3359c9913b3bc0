#include "engine/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ on the C library that has the thresholds

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Blocks from 32 MB up are mapped on their own and unmapped when freed; up to 64 MB may lie free at the
    // top of the heap before it is trimmed. Setting either one stops the allocator moving both.
    constexpr int MapThreshold = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, MapThreshold);
    mallopt(M_TRIM_THRESHOLD, 2 * MapThreshold);
#endif
}
