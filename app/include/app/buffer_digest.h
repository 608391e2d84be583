#pragma once

// A cheap check that the page and the back end hold the same buffer: its
// length in UTF-16 code units (the page's document offsets) and a hash of
// those code units that does not depend on where each one stands. The hash
// is a sum, modulo 2^32, of a mix of each code unit, so either side keeps
// it up to date as the text changes by taking out what a change removes
// and adding what it inserts, in time proportional to the change. The page
// computes the same sum over its own document (frontend/src/buffer_saver.js
// holds the same mix); two texts that differ by a lost, repeated or
// misread edit almost never agree on both figures. (Two edits that only
// move the same characters around would: the check is for faults, not a
// proof.)
//
// A character outside the Basic Multilingual Plane is two code units, as on
// the page. Text that is not valid UTF-8 has no digest: the page never
// holds such bytes, so the two sides cannot agree on it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

struct BufferDigest {
  std::int64_t length = 0;  // UTF-16 code units
  std::uint32_t hash = 0;

  friend bool operator==(const BufferDigest&, const BufferDigest&) = default;
};

// The digest of a UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<BufferDigest> digestOf(std::string_view utf8);

// The digest of a text after `removed` was taken out of it and `inserted`
// put in (each a valid UTF-8 piece of it).
BufferDigest withChange(BufferDigest digest, std::string_view removed, std::string_view inserted);

}  // namespace app
