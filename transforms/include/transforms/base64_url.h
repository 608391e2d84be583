#pragma once

// Base64 with the URL-safe alphabet of RFC 4648 §5 ("-" and "_" for the
// standard "+" and "/"), as tokens and URLs carry it.
//
// Encoding writes no padding. Decoding accepts the padding or its absence,
// and ignores white space anywhere; a character of neither alphabet, a
// character of the standard alphabet ("+", "/"), padding that is not at
// the end or not the right amount, and a last group of one character fail
// with the byte offset of the fault. The decoded bytes are returned as
// they are, UTF-8 or not.
//
// The encoder takes pieces whose lengths are multiples of three bytes (and
// any last piece); the decoder takes pieces cut anywhere.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "transforms/error.h"

namespace transforms {

void appendBase64UrlEncoded(std::string& out, std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);

class Base64UrlDecoder {
 public:
  std::expected<void, Error> feed(std::string_view piece, std::string& out);
  // The end of the text: flushes a short last group, or fails on one that
  // cannot be.
  std::expected<void, Error> finish(std::string& out);

 private:
  std::uint32_t group_ = 0;
  int filled_ = 0;   // characters in group_
  int padding_ = 0;  // "=" seen so far
  std::uint64_t offset_ = 0;
  std::uint64_t groupAt_ = 0;  // where the open group started
};

std::expected<std::string, Error> base64UrlDecode(std::string_view text);

}  // namespace transforms
