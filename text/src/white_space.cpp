/*
 * Recognizes Unicode white space and trims it from UTF-8 text by whole characters. Scans from the
 * front step by the decoded length; the scan from the back finds a lead byte, then decodes forward
 * to check it. Invalid bytes count as text, so they stop a trim.
 */
#include "text/white_space.h"

#include "text/utf8.h"

namespace text {

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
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
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Length of the White_Space character that ends at s[end - 1], or 0.
std::size_t whiteSpaceEndingAt(std::string_view s, std::size_t end) {
  // A sequence is at most 4 bytes; find its lead byte.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const auto d = utf8::decode(s, start);
  // In "\xC2\xA0\x80" the walk back reaches C2, whose sequence ends one byte short of end: the
  // last byte is a stray, not white space.
  if (!d.valid || start + d.length != end) return 0;
  return isWhiteSpace(d.codePoint) ? d.length : 0;
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto d = utf8::decode(s, begin);
    if (!d.valid || !isWhiteSpace(d.codePoint)) break;
    begin += d.length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const auto n = whiteSpaceEndingAt(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

bool hasNonWhiteSpace(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto d = utf8::decode(s, i);
    if (!d.valid || !isWhiteSpace(d.codePoint)) return true;
    i += d.length;
  }
  return false;
}

}  // namespace text
