/*
 * Words syntax errors around a quoted byte, and decodes string tokens by alternating bulk copies
 * of plain ASCII with single steps for an escape or a character past ASCII.
 */
#include "text/json_syntax.h"

#include "text/quoting.h"
#include "text/unquoting.h"
#include "text/utf8.h"

namespace text::json {

std::string quoteChar(unsigned char c) {
  std::string out;
  text::appendQuotedChar(out, c);
  return out;
}

std::string invalidCharacter(unsigned char c, std::string_view context) {
  std::string out = "invalid character ";
  out += quoteChar(c);
  out += ' ';
  out += context;
  return out;
}

void appendUnquoted(std::string& out, std::string_view quoted, bool hasEscape) {
  // Both quotes must be there: an empty token would make substr throw.
  const std::string_view s = quoted.substr(1, quoted.size() - 2);
  out.reserve(out.size() + s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // Copy the longest run of plain ASCII in one go.
    std::size_t run = i;
    while (run < s.size()) {
      const auto c = static_cast<unsigned char>(s[run]);
      // With hasEscape false a backslash counts as plain, so a wrong false would copy escapes
      // undecoded.
      if (c >= 0x80 || (hasEscape && c == '\\')) break;
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const utf8::Decoded d = utf8::decode(s, i);
      if (d.valid) {
        out.append(s.data() + i, d.length);
      } else {
        out.append(utf8::kReplacementBytes);
      }
      i += d.length;
      continue;
    }
    // A backslash escape; the scanner has checked its form, so reading it
    // cannot fail.
    ++i;
    // i stands just past the backslash, as appendJsonEscape expects, and comes back past the whole
    // escape, or past both halves of a surrogate pair.
    [[maybe_unused]] const auto read = appendJsonEscape(out, s, i);
  }
}

}  // namespace text::json
