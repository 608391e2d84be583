// Case mapping by the simple one-to-one Unicode mapping, with no locale:
// every character keeps its place, a character without a single-character
// mapping (ß) stays as it is, and bytes that are not UTF-8 pass through.
// Characters map one by one, so the text may be cut between any two.

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "chunked_runs.h"
#include "processors/processors.h"
#include "text/large_text.h"
#include "text/utf8.h"

namespace processors {
namespace {

using text::utf8::isContinuation;

// A character's mapping, written out in UTF-8.
struct Encoded {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

// The characters of two UTF-8 bytes (U+0080 to U+07FF: Latin, Greek,
// Cyrillic, Armenian, Hebrew, Arabic and more), each mapped and encoded once.
constexpr char32_t kTwoByteFirst = 0x80;
constexpr char32_t kTwoByteEnd = 0x800;
template <char32_t (*Map)(char32_t)>
const std::array<Encoded, kTwoByteEnd - kTwoByteFirst>& twoByteMapped() {
  static const auto table = [] {
    std::array<Encoded, kTwoByteEnd - kTwoByteFirst> mapped{};
    for (char32_t c = kTwoByteFirst; c < kTwoByteEnd; ++c) {
      std::string bytes;
      text::utf8::append(bytes, Map(c));
      auto& entry = mapped[c - kTwoByteFirst];
      std::copy(bytes.begin(), bytes.end(), entry.bytes.begin());
      entry.length = static_cast<std::uint8_t>(bytes.size());
    }
    return mapped;
  }();
  return table;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Eight ASCII bytes with the letters from First to Last given the other
// case, all at once: adding 0x80 - First to a byte below 0x80 sets its high
// bit exactly when the byte is at least First, and no sum carries into the
// next byte. The case bit is 0x20, the high bit shifted right twice.
template <char First, char Last>
std::uint64_t flipAsciiCase(std::uint64_t word) {
  const std::uint64_t atLeastFirst = word + kEveryByte * (0x80 - First);
  const std::uint64_t pastLast = word + kEveryByte * (0x80 - Last - 1);
  return word ^ (((atLeastFirst & ~pastLast) & kHighBits) >> 2);
}

// Maps text from byte i on into [o, end) until either runs out; returns
// where it stopped in text. A character is written only whole, so a stop
// for room falls between characters.
template <char32_t (*Map)(char32_t), char AsciiFirst, char AsciiLast>
std::size_t mapInto(std::string_view text, std::size_t i, char*& o, char* const end) {
  const auto& twoByte = twoByteMapped<Map>();
  const auto room = [&] { return static_cast<std::size_t>(end - o); };
  while (i < text.size()) {
    // Runs of ASCII are by far the common case; eight bytes at a time.
    if (text.size() - i >= 8 && room() >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kHighBits) == 0) {
        word = flipAsciiCase<AsciiFirst, AsciiLast>(word);
        std::memcpy(o, &word, 8);
        o += 8;
        i += 8;
        continue;
      }
    }
    if (room() < 4) return i;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      *o++ =
          lead >= AsciiFirst && lead <= AsciiLast ? static_cast<char>(lead ^ 0x20) : static_cast<char>(lead);
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() && isContinuation(text[i + 1])) {
      const char32_t c =
          (static_cast<char32_t>(lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      const Encoded& mapped = twoByte[c - kTwoByteFirst];
      std::memcpy(o, mapped.bytes.data(), 4);
      o += mapped.length;
      i += 2;
      continue;
    }
    // Lead bytes E4 to E9 start U+4000 to U+9FFF, the common CJK
    // ideographs and the hexagram symbols: no case, so they stay.
    if (lead >= 0xE4 && lead <= 0xE9 && i + 2 < text.size() && isContinuation(text[i + 1]) &&
        isContinuation(text[i + 2])) {
      std::memcpy(o, text.data() + i, 3);
      o += 3;
      i += 3;
      continue;
    }
    const auto d = text::utf8::decode(text, i);
    if (d.valid) {
      std::string mapped;
      text::utf8::append(mapped, Map(d.codePoint));
      std::memcpy(o, mapped.data(), mapped.size());
      o += mapped.size();
    } else {
      *o++ = text[i];
    }
    i += d.length;
  }
  return i;
}

// Appends text mapped to out, writing in place into out's room: a mapped
// text is rarely longer than its source, so the room reserved for the
// source is usually enough, and grows when it is not.
template <char32_t (*Map)(char32_t), char AsciiFirst, char AsciiLast>
void appendMapped(std::string& out, std::string_view text) {
  // The case bit is what tells the two cases of an ASCII letter apart.
  static_assert((AsciiFirst ^ 0x20) == 'A' || (AsciiFirst ^ 0x20) == 'a');
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t had = out.size();
    if (out.capacity() - had < 8)
      ::text::reserveLarge(out, had + std::max<std::size_t>(text.size() - i, had / 2) + 8);
    out.resize_and_overwrite(out.capacity(), [&](char* buffer, std::size_t size) {
      char* o = buffer + had;
      i = mapInto<Map, AsciiFirst, AsciiLast>(text, i, o, buffer + size);
      return static_cast<std::size_t>(o - buffer);
    });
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

TextProcessor caseFilter(TextProcessor entry, void (*map)(std::string&, std::string_view)) {
  return chunkedFilter(std::move(entry), [map] {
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
  return caseFilter({.key = "upper-case",
                     .label = "String: To Upper Case",
                     .description = "Changes every letter to upper case, whatever the system's language.",
                     .family = "String",
                     .section = "string-to-upper-case"},
                    appendMapped<toUpper, 'a', 'z'>);
}
TextProcessor lowerCase() {
  return caseFilter({.key = "lower-case",
                     .label = "String: To Lower Case",
                     .description = "Changes every letter to lower case, whatever the system's language.",
                     .family = "String",
                     .section = "string-to-lower-case"},
                    appendMapped<toLower, 'A', 'Z'>);
}

}  // namespace processors
