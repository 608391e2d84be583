// Case mapping by the simple one-to-one Unicode mapping, with no locale:
// every character keeps its place, a character without a single-character
// mapping (ß) stays as it is, and bytes that are not UTF-8 pass through.
// Characters map one by one, so the text may be cut between any two.

#include <utf8proc.h>

#include "chunked_runs.h"
#include "processors/processors.h"
#include "text/utf8.h"

namespace processors {
namespace {

template <char32_t (*Map)(char32_t), char AsciiFrom, char AsciiTo, int AsciiShift>
void appendMapped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII are by far the common case; map them byte by byte.
    std::size_t run = i;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    if (run > i) {
      const std::size_t at = out.size();
      out.append(text.data() + i, run - i);
      for (std::size_t k = at; k < out.size(); ++k) {
        if (out[k] >= AsciiFrom && out[k] <= AsciiTo) out[k] = static_cast<char>(out[k] + AsciiShift);
      }
      i = run;
      continue;
    }
    const auto d = text::utf8::decode(text, i);
    if (d.valid) {
      text::utf8::append(out, Map(d.codePoint));
    } else {
      out.push_back(text[i]);
    }
    i += d.length;
  }
}

char32_t toUpper(char32_t c) {
  // ß has no one-letter upper-case form in the Unicode data; the library
  // maps it to the capital sharp s, which is a different, newer letter.
  if (c == U'\u00df') return c;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}
char32_t toLower(char32_t c) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

TextProcessor caseFilter(std::string key, std::string label, void (*map)(std::string&, std::string_view)) {
  return chunkedFilter(std::move(key), std::move(label), [map] {
    return makeRun([map](const Context& ctx, std::string_view text, bool last,
                         std::string& out) -> std::expected<std::size_t, Error> {
      const std::size_t n = completeCharacters(text, last);
      out.reserve(out.size() + n);
      auto done =
          forEachCharacterBlock(ctx, text.substr(0, n), [&](std::string_view block) { map(out, block); });
      if (!done) return std::unexpected(std::move(done.error()));
      return n;
    });
  });
}

}  // namespace

TextProcessor upperCase() {
  return caseFilter("upper-case", "String: To Upper Case", appendMapped<toUpper, 'a', 'z', 'A' - 'a'>);
}
TextProcessor lowerCase() {
  return caseFilter("lower-case", "String: To Lower Case", appendMapped<toLower, 'A', 'Z', 'a' - 'A'>);
}

}  // namespace processors
