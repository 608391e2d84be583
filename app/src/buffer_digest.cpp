#include "app/buffer_digest.h"

#include <array>

#include "text/utf8.h"

namespace app {

namespace {

// The finaliser of a well-known 32-bit hash: every bit of the code unit
// reaches every bit of the result. The page's mix is the same, written
// with Math.imul.
constexpr std::uint32_t mix(std::uint32_t unit) {
  std::uint32_t h = (unit + 1U) * 0x9E3779B1U;
  h ^= h >> 16;
  h *= 0x85EBCA6BU;
  h ^= h >> 13;
  h *= 0xC2B2AE35U;
  h ^= h >> 16;
  return h;
}

// The mixes of the characters of one and two UTF-8 bytes, worked out once:
// a large buffer, hashed whole when it is loaded and after a command on
// all of it, is then mostly one look-up per character.
constexpr std::uint32_t kSmallEnd = 0x800;
const std::array<std::uint32_t, kSmallEnd>& smallMixes() {
  static const auto table = [] {
    std::array<std::uint32_t, kSmallEnd> mixes{};
    for (std::uint32_t unit = 0; unit < kSmallEnd; ++unit) mixes[unit] = mix(unit);
    return mixes;
  }();
  return table;
}

// Adds the code units of a valid UTF-8 text to a digest, or takes them out
// (sign -1). Returns false at the first byte that is not valid UTF-8.
bool accumulate(BufferDigest& digest, std::string_view utf8, int sign) {
  const auto& small = smallMixes();
  std::int64_t units = 0;
  std::uint32_t hash = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      hash += small[byte];
      ++units;
      ++pos;
      continue;
    }
    // C2 to DF: the lead bytes of the valid two-byte forms.
    if (byte >= 0xC2 && byte <= 0xDF && pos + 1 < utf8.size() &&
        ::text::utf8::isContinuation(utf8[pos + 1])) {
      hash += small[((byte & 0x1FU) << 6) | (static_cast<unsigned char>(utf8[pos + 1]) & 0x3FU)];
      ++units;
      pos += 2;
      continue;
    }
    // E1 to EC and EE to EF: the lead bytes whose three-byte forms are
    // neither overlong nor surrogates whatever valid bytes follow.
    if (((byte >= 0xE1 && byte <= 0xEC) || byte >= 0xEE) && byte <= 0xEF && pos + 2 < utf8.size() &&
        ::text::utf8::isContinuation(utf8[pos + 1]) && ::text::utf8::isContinuation(utf8[pos + 2])) {
      hash += mix(((byte & 0x0FU) << 12) | ((static_cast<unsigned char>(utf8[pos + 1]) & 0x3FU) << 6) |
                  (static_cast<unsigned char>(utf8[pos + 2]) & 0x3FU));
      ++units;
      pos += 3;
      continue;
    }
    const auto decoded = ::text::utf8::decode(utf8, pos);
    if (!decoded.valid) return false;
    pos += decoded.length;
    const char32_t c = decoded.codePoint;
    if (c < 0x10000) {
      hash += mix(static_cast<std::uint32_t>(c));
      ++units;
    } else {
      const char32_t offset = c - 0x10000;
      hash += mix(static_cast<std::uint32_t>(0xD800 + (offset >> 10)));
      hash += mix(static_cast<std::uint32_t>(0xDC00 + (offset & 0x3FF)));
      units += 2;
    }
  }
  if (sign > 0) {
    digest.length += units;
    digest.hash += hash;
  } else {
    digest.length -= units;
    digest.hash -= hash;
  }
  return true;
}

}  // namespace

std::optional<BufferDigest> digestOf(std::string_view utf8) {
  BufferDigest digest;
  if (!accumulate(digest, utf8, 1)) return std::nullopt;
  return digest;
}

BufferDigest withChange(BufferDigest digest, std::string_view removed, std::string_view inserted) {
  accumulate(digest, removed, -1);
  accumulate(digest, inserted, 1);
  return digest;
}

}  // namespace app
