#pragma once

// Writing the generic value tree as indented JSON (two spaces per level,
// no line break at the end): object keys in ascending byte order; strings
// escaped so the result is safe to embed in HTML (<, > and & as \u003c,
// \u003e, \u0026; U+2028 and U+2029 escaped too); times as RFC 3339
// strings; doubles in their shortest round-trip form.
//
// Fails on what JSON cannot hold: a map with a key that is not a string,
// NaN and the infinities.

#include <expected>
#include <string>

#include "json/value.h"
#include "processors/error.h"

namespace processors::json {

// Takes the tree and frees it as it is written (pass a copy to keep one).
std::expected<std::string, Error> writeIndented(Value value);

// A time in RFC 3339 form with nanoseconds when they are not zero.
void appendRfc3339(std::string& out, const Time& time);

// The JSON string literal of s (with quotes), escaped as described above.
void appendQuoted(std::string& out, std::string_view s);

}  // namespace processors::json
