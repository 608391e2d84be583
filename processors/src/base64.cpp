#include "base64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Twelve bytes to sixteen characters per step with SSSE3, which nearly
// every x86-64 processor has; the others take the table loop. The bytes
// are spread so that each 32-bit lane holds one group's 24 bits, two
// multiplies move the four 6-bit fields into the four bytes of the lane,
// and a 16-entry shuffle table adds to each field the offset of its range
// of the alphabet (A-Z, a-z, 0-9, "+", "/"). Returns the bytes encoded, a
// multiple of twelve.
__attribute__((target("ssse3"))) std::size_t encodeWide(const unsigned char* in, std::size_t size, char* o) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i offsets =
      _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                    '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 12) {
    const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), spread);
    const __m128i high =
        _mm_mulhi_epu16(_mm_and_si128(bytes, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i low =
        _mm_mullo_epi16(_mm_and_si128(bytes, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i fields = _mm_or_si128(high, low);
    // 0-25 to entry 13, 26-51 to 0, 52-61 to 1-10, 62 to 11, 63 to 12.
    __m128i entry = _mm_subs_epu8(fields, _mm_set1_epi8(51));
    entry = _mm_or_si128(entry, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), fields), _mm_set1_epi8(13)));
    const __m128i chars = _mm_add_epi8(_mm_shuffle_epi8(offsets, entry), fields);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), chars);
    o += 16;
  }
  return i;
}
#endif

std::unexpected<Error> illegalAt(std::size_t offset) {
  return fail("illegal base64 data at input byte " + std::to_string(offset));
}

bool isLineBreak(unsigned char c) { return c == '\n' || c == '\r'; }

}  // namespace

void appendEncoded(std::string& out, std::string_view bytes) {
  // Written once, front to back: no zero-filling of a buffer about to be
  // overwritten (the output of a large text is most of the work).
  const std::size_t at = out.size();
  const std::size_t length = at + (bytes.size() + 2) / 3 * 4;
  // The size the callback is handed may be the capacity (GCC 12), so the
  // callback returns the length itself.
  out.resize_and_overwrite(length, [bytes, at, length](char* o, std::size_t) {
    o += at;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) {
      i = encodeWide(in, bytes.size(), o);
      o += i / 3 * 4;
    }
#endif
    // Six bytes at a time from one eight-byte load (the last two unused):
    // four look-ups of twelve bits each.
    for (; i + 8 <= bytes.size(); i += 6) {
      std::uint64_t v;
      std::memcpy(&v, in + i, 8);
      v = __builtin_bswap64(v);
      std::memcpy(o, kPairs.pairs[(v >> 52) & 0xfff], 2);
      std::memcpy(o + 2, kPairs.pairs[(v >> 40) & 0xfff], 2);
      std::memcpy(o + 4, kPairs.pairs[(v >> 28) & 0xfff], 2);
      std::memcpy(o + 6, kPairs.pairs[(v >> 16) & 0xfff], 2);
      o += 8;
    }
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
}

std::string encode(std::string_view bytes) {
  std::string out;
  appendEncoded(out, bytes);
  return out;
}

std::expected<std::string, Error> decode(std::string_view text, Variant variant) {
  Decoder decoder(variant);
  std::string out;
  if (auto fed = decoder.feed(text, out); !fed) return std::unexpected(std::move(fed.error()));
  if (auto ended = decoder.finish(out); !ended) return std::unexpected(std::move(ended.error()));
  return out;
}

// The decoder reads groups of four characters of the alphabet. Line breaks
// are skipped anywhere, even inside a group. Padding ("=" for the last one
// or two characters of a group of two or three) ends the text: after it
// only line breaks may come. Offsets in messages name the offending byte,
// with two quirks kept from the reference decoder of the format: a second
// "=" that is missing is reported one byte before the byte found in its
// place, and a group cut short by the end of the text is reported at the
// text's length less the group's characters (line breaks inside the group
// not counted).
Decoder::Decoder(Variant variant)
    : table_(variant == Variant::UrlRaw ? kUrlDecode.data() : kStandardDecode.data()),
      padded_(variant == Variant::StandardPadded) {}

std::expected<void, Error> Decoder::feed(std::string_view piece, std::string& out) {
  const auto* src = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  const std::size_t at = out.size();
  std::expected<void, Error> status;
  // A group carried in from the last piece completes here, so the output
  // may hold one group more than the piece's own characters make.
  out.resize_and_overwrite(at + size / 4 * 3 + 6, [&](char* dst, std::size_t) {
    std::size_t n = at;
    auto put = [&](std::size_t count) {
      const std::uint32_t v = group_[0] << 18 | group_[1] << 12 | group_[2] << 6 | group_[3];
      const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
      for (std::size_t k = 0; k < count; ++k) dst[n++] = bytes[k];
    };
    std::size_t i = 0;
    while (i < size) {
      if (phase_ == Phase::group && filled_ == 0) {
        // The common case: four characters of the alphabet in a row.
        while (i + 4 <= size) {
          const std::uint32_t a = table_[src[i]], b = table_[src[i + 1]], c = table_[src[i + 2]],
                              d = table_[src[i + 3]];
          if (((a | b | c | d) & 0xc0) != 0) break;
          const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
          dst[n] = static_cast<char>(v >> 16);
          dst[n + 1] = static_cast<char>(v >> 8);
          dst[n + 2] = static_cast<char>(v);
          n += 3;
          i += 4;
        }
        if (i == size) break;
      }
      const unsigned char in = src[i];
      const std::uint64_t position = offset_ + i;
      ++i;
      if (isLineBreak(in)) continue;
      if (phase_ == Phase::padded) {
        status = illegalAt(position);
        return at;
      }
      if (phase_ == Phase::secondEquals) {
        if (in != '=') {
          status = illegalAt(position - 1);
          return at;
        }
        put(1);
        phase_ = Phase::padded;
        continue;
      }
      if (const std::uint8_t v = table_[in]; v != kInvalid) {
        group_[filled_++] = v;
        if (filled_ == 4) {
          put(3);
          filled_ = 0;
        }
        continue;
      }
      if (!padded_ || in != '=' || filled_ < 2) {
        status = illegalAt(position);
        return at;
      }
      group_[filled_] = 0;
      if (filled_ == 2) {
        group_[3] = 0;
        phase_ = Phase::secondEquals;
      } else {
        put(2);
        phase_ = Phase::padded;
      }
    }
    return n;
  });
  offset_ += size;
  return status;
}

std::expected<void, Error> Decoder::finish(std::string& out) {
  if (phase_ == Phase::secondEquals) return illegalAt(offset_);
  if (phase_ == Phase::padded || filled_ == 0) return {};
  if (filled_ == 1 || padded_) return illegalAt(offset_ - filled_);
  // An unpadded text may end after two or three characters of a group.
  for (std::size_t k = filled_; k < 4; ++k) group_[k] = 0;
  const std::uint32_t v = group_[0] << 18 | group_[1] << 12 | group_[2] << 6 | group_[3];
  out.push_back(static_cast<char>(v >> 16));
  if (filled_ == 3) out.push_back(static_cast<char>(v >> 8));
  return {};
}

}  // namespace processors::base64
