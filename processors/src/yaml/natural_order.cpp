#include "yaml/natural_order.h"

#include <cstddef>

#include "text/char_class.h"
#include "text/utf8.h"

namespace processors::yaml {

namespace {

struct Rune {
  char32_t value;
  std::size_t length;
};

Rune runeAt(std::string_view s, std::size_t i) {
  const text::utf8::Decoded d = text::utf8::decode(s, i);
  // A stray byte sorts as a non-letter of its own.
  if (!d.valid) return {0xDC00u + static_cast<unsigned char>(s[i]), 1};
  return {d.codePoint, d.length};
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The ASCII digits of s from i on.
std::string_view digitRun(std::string_view s, std::size_t i) {
  std::size_t end = i;
  while (end < s.size() && isDigit(static_cast<unsigned char>(s[end]))) ++end;
  return s.substr(i, end - i);
}

// Compares two digit runs as numbers of any length: <0, 0 or >0.
int compareNumbers(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;         // a and b are equal before i
  std::size_t runStart = 0;  // where the digits that end at i begin
  while (i < a.size() && i < b.size()) {
    const Rune ra = runeAt(a, i);
    const Rune rb = runeAt(b, i);
    if (ra.value == rb.value && ra.length == rb.length) {
      i += ra.length;
      if (!isDigit(ra.value)) runStart = i;
      continue;
    }
    const bool precededByDigit = runStart < i;
    const bool al = text::isLetter(ra.value);
    const bool bl = text::isLetter(rb.value);
    if (al && bl) return ra.value < rb.value;
    if (al || bl) return precededByDigit ? al : bl;
    const std::string_view shared = a.substr(runStart, i - runStart);
    const std::string_view runA = a.substr(runStart, shared.size() + digitRun(a, i).size());
    const std::string_view runB = b.substr(runStart, shared.size() + digitRun(b, i).size());
    if (const int c = compareNumbers(runA, runB); c != 0) return c < 0;
    if (runA.size() != runB.size()) return runA.size() < runB.size();
    return ra.value < rb.value;
  }
  return a.size() - i < b.size() - i;
}

}  // namespace processors::yaml
