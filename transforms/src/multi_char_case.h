#pragma once

// The full Unicode case mappings that are more than one character long,
// generated from the Unicode data (gen/gen_multi_char_case.py). Each table
// is sorted by code point; every other character maps one to one, as
// utf8proc gives it.

#include <span>
#include <string_view>

namespace transforms::detail {

struct SpecialCase {
  char32_t codePoint;
  std::string_view mapped;  // UTF-8
};

std::span<const SpecialCase> upperSpecial();
std::span<const SpecialCase> lowerSpecial();
std::span<const SpecialCase> titleSpecial();

}  // namespace transforms::detail
