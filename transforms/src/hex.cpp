/*
 * Turns bytes into lower-case hex and back. Decoding is incremental: HexDecoder takes the text in
 * pieces that may be cut anywhere, even inside a pair, and finish must follow the last piece to
 * catch a leftover digit. hexDecode runs both steps on one whole text.
 */
#include "transforms/hex.h"

#include <fmt/format.h>

namespace transforms {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ':';
}

std::string shown(char c) {
  // Unsigned, so that bytes from 0x80 up fail the printable test by being too large and print as
  // two hex digits.
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x20 && b < 0x7F) return fmt::format("\"{}\"", c);
  return fmt::format("byte 0x{:02x}", b);
}

}  // namespace

void appendHexEncoded(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t at = out.size();
  out.resize(at + bytes.size() * 2);
  char* o = out.data() + at;
  for (const char ch : bytes) {
    // A negative char would otherwise give a negative index into kDigits.
    const auto c = static_cast<unsigned char>(ch);
    *o++ = kDigits[c >> 4];
    *o++ = kDigits[c & 15];
  }
}

std::string hexEncode(std::string_view bytes) {
  std::string out;
  appendHexEncoded(out, bytes);
  return out;
}

std::expected<void, Error> HexDecoder::feed(std::string_view piece, std::string& out) {
  out.reserve(out.size() + piece.size() / 2);
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    const int v = digitValue(c);
    if (v >= 0) {
      // A negative pending_ means no first digit is waiting. It outlives the call, so a pair may
      // span two pieces.
      if (pending_ < 0) {
        pending_ = v;
        pendingAt_ = offset_ + i;
      } else {
        // For "4a" the waiting 4 and the new 10 give 4 * 16 + 10 = 74, the byte 0x4a.
        out.push_back(static_cast<char>(pending_ * 16 + v));
        pending_ = -1;
      }
      continue;
    }
    if (!isSeparator(c)) return fail(fmt::format("not a hex digit at byte {}: {}", offset_ + i, shown(c)));
    // Separators may stand between pairs but not inside one: "4a:4b" decodes, "4:a" fails.
    if (pending_ >= 0)
      return fail(fmt::format("a hex digit without its partner at byte {}: {} splits the pair", pendingAt_,
                              shown(c)));
  }
  // Keeps the positions in error messages counted from the start of the whole input, not of the
  // current piece.
  offset_ += piece.size();
  return {};
}

std::expected<void, Error> HexDecoder::finish() {
  if (pending_ >= 0)
    return fail(fmt::format("a hex digit without its partner at byte {}: odd number of digits", pendingAt_));
  return {};
}

std::expected<std::string, Error> hexDecode(std::string_view text) {
  std::string out;
  HexDecoder decoder;
  if (auto fed = decoder.feed(text, out); !fed) return std::unexpected(fed.error());
  if (auto done = decoder.finish(); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace transforms
