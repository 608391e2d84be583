/*
 * Converts between UTF-8 bytes and code points and classifies white space, without keeping any
 * state. A caller walks a string by calling decode at an index and advancing by the returned size,
 * which is at least 1, so the walk ends even on malformed input.
 */
#include "utf8.h"

namespace tesk::modules::utf8 {

// The lead byte picks the length, and a sequence that fails a check falls through to the one-byte
// invalid result. For example C3 A9 gives (3 << 6) | 0x29 = 0xE9, size 2. C0 and C1 could only
// start overlong forms, so they match no branch.
Rune decode(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {c, 1};
  const size_t left = s.size() - i;
  // The bound is tested before the byte is read, so a sequence cut off by the end of s counts as
  // invalid.
  const auto cont = [&](size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) {
    if (cont(1)) return {((c & 0x1F) << 6) | (b(1) & 0x3F), 2};
  } else if (c >= 0xE0 && c <= 0xEF) {
    if (cont(1) && cont(2)) {
      int32_t cp = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      // Overlong forms and surrogates are not characters.
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (cont(1) && cont(2) && cont(3)) {
      int32_t cp = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
    }
  }
  return {-1, 1};
}

// Needs a real code point: the -1 that decode gives for an invalid byte would pass the first test
// and write FF, so such bytes must be copied from the source.
void append(std::string& out, int32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSpace(int32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The run of spaces from U+2000 to U+200A; the zero width space U+200B lies just outside,
      // and -1 is not space either.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace tesk::modules::utf8
