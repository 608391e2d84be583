#include "base64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace processors::base64 {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = 0xff;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable makeDecodeTable(const char* alphabet) {
  DecodeTable table{};
  for (auto& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr DecodeTable kStandardDecode = makeDecodeTable(kStandard);
constexpr DecodeTable kUrlDecode = makeDecodeTable(kUrl);

// Two output characters for every 12 bits of input.
struct PairTable {
  char pairs[4096][2];
  constexpr PairTable() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = kStandard[i >> 6];
      pairs[i][1] = kStandard[i & 63];
    }
  }
};
constexpr PairTable kPairs;

std::unexpected<Error> illegalAt(std::size_t offset) {
  return fail("illegal base64 data at input byte " + std::to_string(offset));
}

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// Decodes one group of up to four characters starting at si, the careful
// way: line breaks inside the group are skipped and padding is checked.
// Writes the bytes at dst + n and advances si and n.
std::expected<void, Error> decodeQuantum(std::string_view src, std::size_t& si, char* dst, std::size_t& n,
                                         const DecodeTable& table, bool padded) {
  std::uint32_t buf[4] = {0, 0, 0, 0};
  std::size_t length = 4;
  for (std::size_t j = 0; j < 4; ++j) {
    if (si == src.size()) {
      if (j == 0) return {};
      if (j == 1 || padded) return illegalAt(si - j);
      length = j;
      break;
    }
    const char in = src[si++];
    const std::uint8_t v = table[static_cast<unsigned char>(in)];
    if (v != kInvalid) {
      buf[j] = v;
      continue;
    }
    if (isLineBreak(in)) {
      --j;
      continue;
    }
    if (!padded || in != '=') return illegalAt(si - 1);
    // Padding: it ends the input, apart from line breaks.
    if (j < 2) return illegalAt(si - 1);
    if (j == 2) {
      while (si < src.size() && isLineBreak(src[si])) ++si;
      if (si == src.size()) return illegalAt(src.size());
      if (src[si] != '=') return illegalAt(si - 1);
      ++si;
    }
    while (si < src.size() && isLineBreak(src[si])) ++si;
    if (si < src.size()) return illegalAt(si);
    length = j;
    break;
  }
  const std::uint32_t v = buf[0] << 18 | buf[1] << 12 | buf[2] << 6 | buf[3];
  const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  for (std::size_t k = 0; k + 1 < length; ++k) dst[n++] = bytes[k];
  return {};
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Written once, front to back: no zero-filling of a buffer about to be
  // overwritten (the output of a large text is most of the work).
  const std::size_t length = (bytes.size() + 2) / 3 * 4;
  // The size the callback is handed may be the capacity (GCC 12), so the
  // callback returns the length itself.
  out.resize_and_overwrite(length, [bytes, length](char* o, std::size_t) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      const std::uint32_t v =
          static_cast<std::uint32_t>(in[i]) << 16 | static_cast<std::uint32_t>(in[i + 1]) << 8 | in[i + 2];
      std::memcpy(o, kPairs.pairs[v >> 12], 2);
      std::memcpy(o + 2, kPairs.pairs[v & 0xfff], 2);
      o += 4;
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
      std::uint32_t v = static_cast<std::uint32_t>(in[i]) << 16;
      if (rest == 2) v |= static_cast<std::uint32_t>(in[i + 1]) << 8;
      o[0] = kStandard[v >> 18];
      o[1] = kStandard[(v >> 12) & 63];
      o[2] = rest == 2 ? kStandard[(v >> 6) & 63] : '=';
      o[3] = '=';
    }
    return length;
  });
  return out;
}

std::expected<std::string, Error> decode(std::string_view text, Variant variant) {
  const DecodeTable& table = variant == Variant::UrlRaw ? kUrlDecode : kStandardDecode;
  const bool padded = variant == Variant::StandardPadded;
  std::string out;
  std::expected<void, Error> status;
  out.resize_and_overwrite(text.size() / 4 * 3 + 3, [&](char* dst, std::size_t) {
    std::size_t n = 0;
    std::size_t si = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(text.data());
    while (si < text.size()) {
      // The common case: four characters of the alphabet in a row.
      if (si + 4 <= text.size()) {
        const std::uint32_t a = table[src[si]], b = table[src[si + 1]], c = table[src[si + 2]],
                            d = table[src[si + 3]];
        if (((a | b | c | d) & 0xc0) == 0) {
          const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
          dst[n] = static_cast<char>(v >> 16);
          dst[n + 1] = static_cast<char>(v >> 8);
          dst[n + 2] = static_cast<char>(v);
          n += 3;
          si += 4;
          continue;
        }
      }
      status = decodeQuantum(text, si, dst, n, table, padded);
      if (!status) return std::size_t{0};
    }
    return n;
  });
  if (!status) return std::unexpected(status.error());
  return out;
}

}  // namespace processors::base64
