#pragma once

// How the back end gives memory back to the system after large work.
//
// A 20 MB buffer passes through several copies on its way (the message
// from the page, its parsed form, the processor's output, the answer), on
// whichever worker thread runs the call. With the C library's defaults
// those copies stay with the process long after they are freed: each
// thread may get an allocation arena of its own, and once a large block
// has been freed the library raises its threshold for mapping large blocks
// on their own, so later large blocks come from the arenas, which keep
// freed memory for reuse. tuneAllocator() fixes the thresholds (a large
// block is mapped on its own and unmapped when freed; free memory at the
// top of an arena beyond a few megabytes goes back) and caps the number of
// arenas; releaseFreeMemory() hands back the free pages inside the arenas
// too, after work that may have left many small pieces behind (a processor
// that split a large text into lines).
//
// Both do nothing where the C library offers no such controls, and under
// the sanitizers, whose own allocator replaces it.

#include <cstddef>

namespace app {

// Call once, first thing in main(), before any thread starts.
void tuneAllocator();

// Returns free memory to the system; worth calling after work on at least
// kLargeWork bytes, not after every small call.
void releaseFreeMemory();

inline constexpr std::size_t kLargeWork = std::size_t{1} << 20;

}  // namespace app
