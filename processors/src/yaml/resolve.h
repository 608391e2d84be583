#pragma once

// What a plain (unquoted, untagged) YAML scalar means: null, a boolean, an
// integer, a float, a timestamp, or else the string itself.
//
// The rules are YAML 1.2's core schema with the usual extensions: "~" and
// the empty scalar are null; true/false in three spellings; integers in
// decimal, 0x, 0o, 0b and leading-zero octal, with "_" separators; floats
// with .inf and .nan; dates and date-times starting with a four-digit
// year. The old YAML 1.1 words (yes, no, on, off, y, n) and sexagesimal
// numbers (1:20) stay strings when read, but the writer still quotes them
// so that older readers do not misread its output.

#include <optional>
#include <string_view>

#include "json/value.h"

namespace processors::yaml {

// The value a plain scalar stands for.
json::Value resolvePlain(std::string_view text);

// A timestamp in one of the accepted layouts, or nothing.
std::optional<json::Time> parseTimestamp(std::string_view text);

// True when text, written plain, reads back as the same string and means
// nothing special to older readers either.
bool plainReadsBackAsString(std::string_view text);

}  // namespace processors::yaml
