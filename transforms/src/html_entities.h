#pragma once

// The tables of HTML5's character references, generated from the
// standard's data (gen/gen_html_entities.py).

#include <span>
#include <string_view>

namespace transforms::detail {

struct NamedReference {
  std::string_view name;   // without the "&"; with the ";" where the table has it
  std::string_view value;  // UTF-8
};
struct ReplacedReference {
  char32_t number;
  std::string_view value;
};

// Every named reference, sorted by name.
std::span<const NamedReference> namedReferences();
// Numeric references with a replacement of their own (&#128; is the euro sign).
std::span<const ReplacedReference> replacedReferences();
// Code points that a numeric reference gives nothing for, sorted.
std::span<const char32_t> droppedCodePoints();

}  // namespace transforms::detail
