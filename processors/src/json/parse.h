#pragma once

// Reading JSON text into the generic value tree: numbers become doubles, a
// repeated key keeps its last value, escapes are decoded, and bytes that
// are not valid UTF-8 become U+FFFD (as do unpaired surrogate escapes).
// Nesting is limited to kMaxTreeDepth levels (scanner.h).

#include <expected>
#include <string>
#include <string_view>

#include "json/syntax_error.h"
#include "json/value.h"
#include "processors/error.h"

namespace processors::json {

std::expected<Value, Error> parse(std::string_view text);

}  // namespace processors::json
