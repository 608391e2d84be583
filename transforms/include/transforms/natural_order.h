#pragma once

// The natural order of texts, as people sort file names: "file9" before
// "file10".
//
// Texts are compared as runs of ASCII digits and single characters. Two
// digit runs compare by their value (any length: "99999999999999999999"
// is one value, never an overflow); characters compare by simple case
// folding ("a" and "A" tie). When that ties, the first pair of equal
// values written with different numbers of leading zeros decides, more
// zeros first ("file001" before "file01" before "file1"); when that ties
// too, the bytes decide. The order is therefore total: two texts compare
// equal only when they are the same bytes.
//
//   std::stable_sort(lines.begin(), lines.end(), transforms::naturallyBefore);
//
// "Lines: Sort Naturally" sorts with it.

#include <string_view>

namespace transforms {

// Negative, zero or positive as a comes before, ties with or comes after b.
int compareNaturally(std::string_view a, std::string_view b);

inline bool naturallyBefore(std::string_view a, std::string_view b) { return compareNaturally(a, b) < 0; }

}  // namespace transforms
