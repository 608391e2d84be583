#pragma once

// Whole JSON documents: a text holding one value, or several written one
// after another with nothing but white space between them (JSON Lines, or
// values simply concatenated). Every value is checked by the same scanner
// as the line-wise readers (scanner.h), so the messages are the same, with
// the place of the fault added: "invalid character '}' looking for
// beginning of value (line 3, column 5)".
//
//   std::string out;
//   auto done = json::formatDocument(ctx, text, out, /*sortKeys=*/true);
//
// Values are kept token for token: strings keep their escapes and numbers
// their text. Sorting keys orders each object's members by the code points
// of their decoded names, a stable sort, so repeated names keep their
// order. Nesting is limited as the scanner limits it, and nothing here
// recurses, so deep input fails cleanly.

#include <expected>
#include <string>
#include <string_view>

#include "processors/context.h"
#include "processors/error.h"

namespace processors::json {

// Writes each value of the text in the indented form (format.h), values
// separated by a line break, and a final line break when the text ended
// with one. Fails on a text that holds no value.
std::expected<void, Error> formatDocument(const Context& ctx, std::string_view text, std::string& out,
                                          bool sortKeys);

// Converts the one value of the text to comma-separated records (RFC 4180
// quoting, records separated by "\n", and one after the last when the
// text ended with a line break): an array of objects becomes a header of
// every member name in first-seen order and a record per object; an array
// of arrays becomes its records as they are. Strings are written as their
// text, numbers and booleans as written, null as an empty field, arrays
// and objects as compact JSON.
std::expected<std::string, Error> toCsv(const Context& ctx, std::string_view text);

// "line L, column C" of the byte at offset in text, both from 1; the
// column counts characters.
std::string placeOf(std::string_view text, std::size_t offset);

}  // namespace processors::json
