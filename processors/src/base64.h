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

#include <expected>
#include <string>
#include <string_view>

#include "processors/error.h"

namespace processors::base64 {

enum class Variant {
  StandardPadded,  // "+" "/" and "=" padding required
  UrlRaw,          // "-" "_" and no padding ("=" is an error)
};

std::string encode(std::string_view bytes);
std::expected<std::string, Error> decode(std::string_view text, Variant variant);

}  // namespace processors::base64
