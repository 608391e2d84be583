#pragma once

// Remembers which pieces of a list have been seen, for de-duplicating
// lines. Open addressing over a flat table of piece indices sized once for
// the list: a million lines cost one allocation of a few megabytes instead
// of a million nodes.

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace processors {

template <typename Index>
class UniqueSet {
 public:
  explicit UniqueSet(std::span<const std::string_view> pieces) : pieces_(pieces) {
    std::size_t capacity = 16;
    while (capacity < pieces.size() * 2) capacity <<= 1;
    slots_.assign(capacity, Slot{kEmpty, 0});
    mask_ = capacity - 1;
  }

  // Records value, which the caller stores at pieces[position] when this
  // returns true; false when an equal piece was recorded before. Positions
  // may be reused for compaction as long as recorded ones are not changed.
  bool insert(std::string_view value, std::size_t position) {
    const std::size_t hash = std::hash<std::string_view>{}(value);
    const auto tag = static_cast<Index>(hash >> (sizeof(std::size_t) * 8 - sizeof(Index) * 8));
    for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.index == kEmpty) {
        slot = {static_cast<Index>(position), tag};
        return true;
      }
      if (slot.tag == tag && pieces_[slot.index] == value) return false;
    }
  }

  static constexpr std::size_t kMaxPieces = std::numeric_limits<Index>::max();

 private:
  static constexpr Index kEmpty = std::numeric_limits<Index>::max();
  struct Slot {
    Index index;
    Index tag;  // more bits of the hash, to skip most string comparisons
  };

  std::span<const std::string_view> pieces_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace processors
