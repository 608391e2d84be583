#pragma once

// Writing the generic value tree as one YAML document, laid out for people:
//
//   - four-space indentation; block style for non-empty maps and lists,
//     "{}" and "[]" for empty ones; no line folding; non-ASCII as it is;
//     no document markers; a line break at the end;
//   - a collection that is a map value starts on the next line, indented
//     to the next multiple of four columns; a collection that is a list
//     element starts on the dash's line, two columns past the dash;
//   - map keys in natural order (natural_order.h);
//   - doubles in their shortest form ("1e+06", "0.0001"), .nan and .inf;
//   - a string is plain when it reads back as the same string, in double
//     quotes when its plain form would mean something else (null, true,
//     12, 2001-12-14, yes, 1:20 ...), "" when empty, a literal block when
//     it holds a line break, and otherwise quoted as the characters in it
//     require (indicators, leading or trailing spaces, control characters).
//
// The layout itself is the emitter's (emitter.h).

#include <string>

#include "json/value.h"

namespace processors::yaml {

std::string write(const json::Value& value);

// A double as YAML writes it: shortest form, .nan, .inf, -.inf.
void appendYamlDouble(std::string& out, double value);

}  // namespace processors::yaml
