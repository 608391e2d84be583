#pragma once

// UTF-8 decoding and the character classes the processors need.
// Invalid bytes are reported, never guessed at, so callers can pass them
// through unchanged instead of losing them.

#include <cstdint>
#include <string>
#include <string_view>

namespace processors::utf8 {

struct Decoded {
  char32_t codePoint;  // meaningful only when valid
  std::size_t length;  // bytes consumed; 1 for an invalid byte
  bool valid;
};

// Decodes the character starting at text[pos] (pos < text.size()).
Decoded decode(std::string_view text, std::size_t pos);

void append(std::string& out, char32_t codePoint);

// The Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrint(char32_t c);

// Trims White_Space characters from both ends.
std::string_view trimWhiteSpace(std::string_view text);

// True when the text holds a character that is not White_Space.
bool hasNonWhiteSpace(std::string_view text);

}  // namespace processors::utf8
