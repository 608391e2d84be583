#include "app/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

namespace {

#if defined(__GLIBC__)
// Blocks from this size up get a mapping of their own. Setting it turns
// off the library's rising threshold, and with it the rising trim
// threshold.
constexpr int kMmapThreshold = 256 * 1024;
// Free memory at the top of an arena beyond this goes back at once.
constexpr int kTrimThreshold = 4 * 1024 * 1024;
// Worker threads share these few arenas instead of keeping one each.
constexpr int kArenaMax = 2;
#endif

}  // namespace

void tuneAllocator() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  ::mallopt(M_ARENA_MAX, kArenaMax);
#endif
}

void releaseFreeMemory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  ::malloc_trim(0);
#endif
}

}  // namespace app
