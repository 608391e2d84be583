#pragma once

// UTF-8 decoding and encoding.
//
// decode() follows the strict rule of the Unicode standard: a sequence is
// valid only in its shortest form, never encodes a surrogate (U+D800 to
// U+DFFF) and never goes past U+10FFFF. Anything else is one invalid byte:
// decoding reports it with length 1 and moves on to the next byte, so a
// caller chooses what an invalid byte becomes (kept as it is, replaced by
// U+FFFD, written as an escape) and no byte is ever swallowed by a broken
// sequence in front of it.
//
// leadLength() and looseLength() are the lax rule some scanners use: they
// trust what a lead byte announces and check nothing else.

#include <cstddef>
#include <string>
#include <string_view>

namespace text::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;
// U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

struct Decoded {
  char32_t codePoint;  // U+FFFD for an invalid byte
  std::size_t length;  // bytes read: 1 to 4, and 1 for an invalid byte
  bool valid;
};

// Decodes the character starting at s[pos] (pos < s.size()).
Decoded decode(std::string_view s, std::size_t pos);

// Whether all of s is valid UTF-8.
bool isValid(std::string_view s);

// Whether byte is a continuation byte (10xxxxxx), which never starts a
// character.
constexpr bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Whether c is a Unicode scalar value: at most U+10FFFF and not a surrogate,
// so it has a UTF-8 form.
constexpr bool isScalarValue(char32_t c) { return c <= kMaxCodePoint && !(c >= 0xD800 && c <= 0xDFFF); }

// Appends the UTF-8 form of c; a value that is not a scalar value appends
// U+FFFD.
void append(std::string& out, char32_t c);

// The number of characters in s, each invalid byte counting as one.
std::size_t count(std::string_view s);

// The length a byte announces as the start of a sequence: 2, 3 or 4 by its
// high bits (C0 to F7), 1 for ASCII and for every other byte. Nothing else is
// checked.
std::size_t leadLength(unsigned char lead);

// The length of the sequence at s[pos] when its lead byte announces 2 to 4
// bytes and that many continuation bytes follow, whatever value they spell
// (overlong forms and surrogates pass); 0 otherwise.
std::size_t looseLength(std::string_view s, std::size_t pos);

}  // namespace text::utf8
