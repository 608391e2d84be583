// Case mapping by the simple one-to-one Unicode mapping, with no locale:
// every character keeps its place, a character without a single-character
// mapping (ß) stays as it is, and bytes that are not UTF-8 pass through.
// Characters map one by one, so the text may be cut between any two.

#include <utf8proc.h>

#include <array>

#include "chunked_runs.h"
#include "processors/processors.h"
#include "text/utf8.h"

namespace processors {
namespace {

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The characters of two UTF-8 bytes (U+0080 to U+07FF: Latin, Greek,
// Cyrillic, Armenian, Hebrew, Arabic and more), each mapped once.
constexpr char32_t kTwoByteFirst = 0x80;
constexpr char32_t kTwoByteEnd = 0x800;
template <char32_t (*Map)(char32_t)>
const std::array<char32_t, kTwoByteEnd - kTwoByteFirst>& twoByteMapped() {
  static const auto table = [] {
    std::array<char32_t, kTwoByteEnd - kTwoByteFirst> mapped{};
    for (char32_t c = kTwoByteFirst; c < kTwoByteEnd; ++c) mapped[c - kTwoByteFirst] = Map(c);
    return mapped;
  }();
  return table;
}

template <char32_t (*Map)(char32_t), char AsciiFrom, char AsciiTo, int AsciiShift>
void appendMapped(std::string& out, std::string_view text) {
  const auto& twoByte = twoByteMapped<Map>();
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
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() && isContinuation(text[i + 1])) {
      const char32_t c =
          (static_cast<char32_t>(lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      const char32_t mapped = twoByte[c - kTwoByteFirst];
      if (mapped == c) {
        out.append(text.data() + i, 2);
      } else {
        text::utf8::append(out, mapped);
      }
      i += 2;
      continue;
    }
    // Lead bytes E4 to E9 start U+4000 to U+9FFF, the common CJK
    // ideographs and the hexagram symbols: no case, so they stay.
    if (lead >= 0xE4 && lead <= 0xE9 && i + 2 < text.size() && isContinuation(text[i + 1]) &&
        isContinuation(text[i + 2])) {
      out.append(text.data() + i, 3);
      i += 3;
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
