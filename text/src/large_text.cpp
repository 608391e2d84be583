#include "text/large_text.h"

#include <sys/mman.h>

#include <cstdint>

namespace text {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this, a text gains less than a millisecond.
constexpr std::size_t kLargeFrom = std::size_t{4} << 20;

}  // namespace

void reserveLarge(std::string& s, std::size_t capacity) {
  if (s.capacity() >= capacity) return;
  if (capacity < kLargeFrom) {
    s.reserve(capacity);
    return;
  }
  // The advice must come before the first touch, so what the string holds
  // is copied into the new room only after it.
  std::string room;
  room.reserve(capacity);
  // Only whole huge pages inside the room: the pages at either end may be
  // shared with other memory of the allocator's.
  const auto begin = reinterpret_cast<std::uintptr_t>(room.data());
  const std::uintptr_t from = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = (begin + capacity) & ~(kHugePage - 1);
  // Advice only: where the kernel has no huge pages, the room is as any.
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  room.append(s);
  s.swap(room);
}

std::string largeCopy(std::string_view text) {
  std::string copy;
  reserveLarge(copy, text.size());
  copy.append(text);
  return copy;
}

}  // namespace text
