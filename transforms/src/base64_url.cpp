/*
 * Converts bytes to URL-safe base64 and back, three bytes to four characters of six bits each. The
 * encoder is a plain function that ends a short last group without padding. The decoder shifts
 * characters into group_ and writes three bytes whenever four have arrived, so state survives
 * between feed() calls; finish() must follow the last one, since only it writes a group of two or
 * three characters. Kinds of character are told apart by one table lookup.
 */
#include "transforms/base64_url.h"

#include <fmt/format.h>

#include <array>

namespace transforms {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The marks are negative so that a single test for v >= 0 picks out the digits of the alphabet, 0
// to 63; -1 is left for characters with no role.
constexpr std::int8_t kPad = -2;
constexpr std::int8_t kSpace = -3;
constexpr std::int8_t kStandardOnly = -4;

constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  values['='] = kPad;
  for (const char c : {' ', '\t', '\n', '\r', '\f', '\v'}) values[static_cast<unsigned char>(c)] = kSpace;
  values['+'] = kStandardOnly;
  values['/'] = kStandardOnly;
  return values;
}();

// Bytes outside printable ASCII are named in hex, so an error message never carries a control
// character or part of a UTF-8 sequence.
std::string shown(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x20 && b < 0x7F) return fmt::format("\"{}\"", c);
  return fmt::format("byte 0x{:02x}", b);
}

}  // namespace

void appendBase64UrlEncoded(std::string& out, std::string_view bytes) {
  // An upper bound: four bytes reserve eight characters but write six.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu". The cast in at() keeps bytes
    // from 0x80 up from being sign-extended over their neighbours.
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // The missing bytes count as zero bits, and characters made of nothing else are left out: "M"
  // gives "TQ", "Ma" gives "TWE".
  if (bytes.size() - i == 1) {
    const std::uint32_t v = at(i) << 16;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (bytes.size() - i == 2) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
}

std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  appendBase64UrlEncoded(out, bytes);
  return out;
}

std::expected<void, Error> Base64UrlDecoder::feed(std::string_view piece, std::string& out) {
  out.reserve(out.size() + piece.size() / 4 * 3);
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const std::int8_t v = kValues[static_cast<unsigned char>(piece[i])];
    // Counted from the start of the whole text, not of this piece, so offsets in errors hold
    // across pieces.
    const std::uint64_t where = offset_ + i;
    if (v >= 0) {
      if (padding_ > 0) return fail(fmt::format("base64 data after the padding at byte {}", where));
      if (filled_ == 0) groupAt_ = where;
      group_ = group_ << 6 | static_cast<std::uint32_t>(v);
      if (++filled_ == 4) {
        out.push_back(static_cast<char>(group_ >> 16));
        out.push_back(static_cast<char>(group_ >> 8));
        out.push_back(static_cast<char>(group_));
        group_ = 0;
        filled_ = 0;
      }
      continue;
    }
    if (v == kSpace) continue;
    if (v == kPad) {
      // Padding completes a group of two (with "==") or three (with "=").
      if (filled_ < 2 || filled_ + padding_ >= 4)
        return fail(fmt::format("misplaced base64 padding at byte {}", where));
      ++padding_;
      continue;
    }
    if (v == kStandardOnly)
      return fail(
          fmt::format("{} of the standard base64 alphabet at byte {}; URL-safe base64 uses \"-\" and \"_\"",
                      shown(piece[i]), where));
    return fail(fmt::format("not a base64 character at byte {}: {}", where, shown(piece[i])));
  }
  offset_ += piece.size();
  return {};
}

std::expected<void, Error> Base64UrlDecoder::finish(std::string& out) {
  // Padding may be absent, but once begun it must be complete: "TQ=" fails, while "TQ" and "TQ=="
  // both give "M".
  if (padding_ > 0 && filled_ + padding_ != 4)
    return fail(fmt::format("incomplete base64 padding at byte {}", groupAt_));
  // One character carries six bits, too few for a byte.
  if (filled_ == 1) return fail(fmt::format("a base64 group of one character at byte {}", groupAt_));
  if (filled_ == 2) {
    // Two characters hold 12 bits, a byte and four spare bits.
    out.push_back(static_cast<char>(group_ >> 4));
  } else if (filled_ == 3) {
    // Three characters hold 18 bits, two bytes and two spare bits: "TWE" is 79236, whose shifts by
    // 10 and 2 give 77 and 97, "Ma".
    out.push_back(static_cast<char>(group_ >> 10));
    out.push_back(static_cast<char>(group_ >> 2));
  }
  group_ = 0;
  filled_ = 0;
  return {};
}

std::expected<std::string, Error> base64UrlDecode(std::string_view text) {
  std::string out;
  Base64UrlDecoder decoder;
  if (auto fed = decoder.feed(text, out); !fed) return std::unexpected(fed.error());
  if (auto done = decoder.finish(out); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace transforms
