#pragma once

// Base64 (RFC 4648) in the two forms the processors need: the standard
// alphabet with "=" padding, and the URL-safe alphabet without padding
// (the parts of a JSON Web Token).
//
// Decoding skips carriage returns and line feeds anywhere; any other byte
// outside the alphabet, a padding that is missing or out of place, or
// bytes after the padding fail with "illegal base64 data at input byte N"
// (N counted from 0). Both directions are one pass over the input with
// table look-ups.
//
// Either direction takes its text in pieces as well: the encoder any
// multiple of three bytes at a time, the decoder pieces cut anywhere (it
// keeps the characters of a group that is not complete yet, and counts
// offsets from the start of the whole text).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "processors/error.h"

namespace processors::base64 {

enum class Variant {
  StandardPadded,  // "+" "/" and "=" padding required
  UrlRaw,          // "-" "_" and no padding ("=" is an error)
};

// Appends the standard padded encoding of bytes. Bytes that are not a
// multiple of three end the text: their group is padded.
void appendEncoded(std::string& out, std::string_view bytes);
std::string encode(std::string_view bytes);

std::expected<std::string, Error> decode(std::string_view text, Variant variant);

// decode() of a text fed in pieces: what feed() appends, followed by what
// finish() appends, is decode(whole text), and a failure is the same.
// After a failure the decoder is not used again.
class Decoder {
 public:
  explicit Decoder(Variant variant);
  std::expected<void, Error> feed(std::string_view piece, std::string& out);
  // The end of the text: a group left open fails, or ends an unpadded text.
  std::expected<void, Error> finish(std::string& out);

 private:
  enum class Phase {
    group,         // reading the characters of a group
    secondEquals,  // a group of two characters and one "=": the second "=" must follow
    padded,        // the padding is complete: only line breaks may follow
  };
  const std::uint8_t* table_;
  bool padded_;
  Phase phase_ = Phase::group;
  std::uint32_t group_[4] = {0, 0, 0, 0};
  std::size_t filled_ = 0;    // characters of the current group
  std::uint64_t offset_ = 0;  // characters fed before the current piece
};

}  // namespace processors::base64
