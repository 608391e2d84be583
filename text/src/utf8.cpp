/*
 * Reads and writes UTF-8 under two rules. decode is strict, resting on utf8proc, and isValid and
 * count walk a string by the lengths it returns. looseLength looks at bit patterns alone, so it
 * also passes overlong forms and surrogates. append encodes, writing kReplacement for a value that
 * is not a scalar.
 */
#include "text/utf8.h"

#include <utf8proc.h>

namespace text::utf8 {

// pos must be below s.size(), as the lead byte is read unchecked. A failure has length 1, so loops
// still advance and try the next byte.
Decoded decode(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) return {lead, 1, true};
  utf8proc_int32_t c = 0;
  const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos);
  const auto n = utf8proc_iterate(start, static_cast<utf8proc_ssize_t>(s.size() - pos), &c);
  if (n <= 0) return {kReplacement, 1, false};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(n), true};
}

bool isValid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decode(s, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

void append(std::string& out, char32_t c) {
  if (!isScalarValue(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC gives E2 82 AC: its top 4 bits, then 6 and 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += decode(s, i).length;
  return n;
}

std::size_t leadLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

std::size_t looseLength(std::string_view s, std::size_t pos) {
  const std::size_t n = leadLength(static_cast<unsigned char>(s[pos]));
  // 0 means no multi-byte sequence starts here, ASCII included.
  if (n == 1 || n > s.size() - pos) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[pos + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace text::utf8
