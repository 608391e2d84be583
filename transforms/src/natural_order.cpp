#include "transforms/natural_order.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace transforms {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The simple case folding of a character: its lower case of its upper
// case, which maps "ß", "ς" and the Kelvin sign to what their other forms
// map to.
char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
}

// The character at s[i], folded; an invalid byte stands for itself above
// every code point, so that it still sorts apart from U+FFFD.
char32_t foldedAt(std::string_view s, std::size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return fold(b);
  }
  const auto d = text::utf8::decode(s, i);
  i += d.length;
  return d.valid ? fold(d.codePoint) : 0x110000 + b;
}

int sign(std::ptrdiff_t v) { return (v > 0) - (v < 0); }

}  // namespace

int compareNaturally(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  int zeros = 0;  // the first difference in leading zeros, more zeros first
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t za = i, zb = j;
      while (za < a.size() && a[za] == '0') ++za;
      while (zb < b.size() && b[zb] == '0') ++zb;
      std::size_t ea = za, eb = zb;
      while (ea < a.size() && isDigit(a[ea])) ++ea;
      while (eb < b.size() && isDigit(b[eb])) ++eb;
      // Without leading zeros the longer run is the larger value.
      if (ea - za != eb - zb) return ea - za < eb - zb ? -1 : 1;
      if (const int c = a.substr(za, ea - za).compare(b.substr(zb, eb - zb)); c != 0) return c;
      if (zeros == 0) zeros = sign(static_cast<std::ptrdiff_t>(zb - j) - static_cast<std::ptrdiff_t>(za - i));
      i = ea;
      j = eb;
      continue;
    }
    const char32_t x = foldedAt(a, i), y = foldedAt(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (zeros != 0) return zeros;
  const int c = a.compare(b);
  return (c > 0) - (c < 0);
}

}  // namespace transforms
