#pragma once

// The order in which map keys are written to YAML: "natural" order, which
// reads runs of digits as numbers, so a2 comes before a10 and item9 before
// item10.
//
// At the first character where two keys differ: two letters compare by
// code point; a letter against a non-letter puts the letter first when the
// equal characters before it ended in a digit, the non-letter first
// otherwise; two non-letters compare the whole runs of digits that hold
// the difference as numbers (equal numbers: the shorter run first), then by
// code point. A key that is a prefix of the other comes first.

#include <string_view>

namespace processors::yaml {

bool naturalLess(std::string_view a, std::string_view b);

}  // namespace processors::yaml
