#pragma once

// The little UTF-8 the text commands need. Invalid bytes are treated as
// one-byte characters and kept as they are, never replaced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tesk::modules::utf8 {

struct Rune {
  int32_t cp;  // -1 for an invalid byte
  size_t size;
};

// The character starting at s[i] (i < s.size()).
Rune decode(std::string_view s, size_t i);
void append(std::string& out, int32_t cp);

// Unicode white space (the Z categories and the ASCII and Latin-1 controls
// that act as space).
bool isSpace(int32_t cp);

}  // namespace tesk::modules::utf8
