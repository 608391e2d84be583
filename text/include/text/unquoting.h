#pragma once

// Reading string literals back: the escaped literals that quoting.h writes
// in its Literal styles, and the escapes of JSON strings.
//
// A literal is one of three forms:
//   "..."  double quotes with escapes;
//   `...`  back quotes, taken as they are but for carriage returns, which
//          are dropped; no back quote inside;
//   '...'  single quotes around exactly one character or escape.
// Escapes: \a \b \f \n \r \t \v \\, the literal's own quote (\" or \'),
// \NNN (three octal digits, at most \377) and \xNN for one byte each, and
// \uNNNN and \UNNNNNNNN for a character, which must be a Unicode scalar
// value. A raw line feed or an unescaped own quote inside is bad syntax.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// What a byte that is not valid UTF-8 inside a "..." or '...' literal
// becomes: itself, or U+FFFD.
enum class InvalidBytes : unsigned char { Keep, Replace };

// The value of the literal; nullopt on bad syntax.
std::optional<std::string> unquote(std::string_view literal, InvalidBytes invalid = InvalidBytes::Keep);

struct UnquotedChar {
  char32_t value;         // U+FFFD for a byte that is not valid UTF-8
  bool multibyte;         // value is a character, not a single byte
  std::string_view tail;  // what follows the character
};

// Reads the first character or escape of s, the inside of a literal quoted
// by quote; nullopt on a bad escape or an unescaped quote (of a "..." or
// '...' literal).
std::optional<UnquotedChar> unquoteChar(std::string_view s, char quote);

enum class JsonEscapeError : unsigned char {
  Unterminated,      // the text ends after the backslash
  InvalidEscape,     // not one of " \ / b f n r t u
  TruncatedUnicode,  // fewer than four characters after \u
  InvalidUnicode,    // one of the four is not a hex digit
};

// Reads the escape of a JSON string whose backslash stands just before
// s[pos], appends its value to out and moves pos past it. \u escapes name
// UTF-16 units: a high surrogate with a \u escape of a low one right after
// it make one character; any other surrogate becomes U+FFFD, having no
// UTF-8 form. On an error pos is where it was found: at the end for
// Unterminated, on the escape's letter for InvalidEscape, just after the
// \u for TruncatedUnicode, just after the bad digit for InvalidUnicode.
std::expected<void, JsonEscapeError> appendJsonEscape(std::string& out, std::string_view s, std::size_t& pos);

}  // namespace text
