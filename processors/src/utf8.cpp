/*
 * Decodes and encodes UTF-8 through utf8proc, and builds character classes, trimming and a blank
 * test on top. The scans advance by the length that decode reports, which is at least 1, so they
 * cannot stall. A byte that does not decode counts as content, so trimming stops at it and keeps
 * it.
 */
#include "utf8.h"

#include <utf8proc.h>

namespace processors::utf8 {

Decoded decode(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};
  utf8proc_int32_t cp = 0;
  const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
  const auto n = utf8proc_iterate(start, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
  // A sequence cut off by the end of the text also lands here, and length 1 lets the caller resume
  // at the very next byte.
  if (n <= 0) return {0xFFFD, 1, false};
  return {static_cast<char32_t>(cp), static_cast<std::size_t>(n), true};
}

void append(std::string& out, char32_t codePoint) {
  utf8proc_uint8_t buf[4];
  // The result is 0 for a value above 0x10FFFF, and then nothing is appended.
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codePoint), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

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
      // U+200B, the zero-width space, lies just past this range and is not matched.
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isPrint(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

namespace {

// Length of the White_Space character that ends at text[end - 1], or 0.
std::size_t whiteSpaceEndingAt(std::string_view text, std::size_t end) {
  // A UTF-8 sequence is at most 4 bytes; find its lead byte.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto d = decode(text, start);
  // For the bytes 61 80, the search backs up to the 61, whose length of 1 does not reach end, so
  // the stray 80 is not taken for part of a character and stays.
  if (!d.valid || start + d.length != end) return 0;
  return isWhiteSpace(d.codePoint) ? d.length : 0;
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto d = decode(text, begin);
    if (!d.valid || !isWhiteSpace(d.codePoint)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  // The character at begin is not white space, so end cannot pass it. Text that is all white space
  // skips this loop and gives an empty view.
  while (end > begin) {
    const auto n = whiteSpaceEndingAt(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

bool hasNonWhiteSpace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto d = decode(text, i);
    if (!d.valid || !isWhiteSpace(d.codePoint)) return true;
    i += d.length;
  }
  return false;
}

}  // namespace processors::utf8
