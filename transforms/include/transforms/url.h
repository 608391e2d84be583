#pragma once

// URLs: percent-encoding (RFC 3986) and taking a URL apart.
//
// Encoding writes every byte outside A-Z a-z 0-9 - . _ ~ as %XX with
// upper-case hex digits, so the result is safe in any part of a URL.
// Decoding turns %XX (either case) back into its byte and leaves every
// other character, "+" included, as it is; a "%" without two hex digits
// after it, or decoded bytes that are not UTF-8, fail with their offset.
//
//   transforms::urlEncode("a b&c") == "a%20b%26c"
//
// parseUrl() takes an absolute URL ("scheme:...", with "//authority"
// when there is one) or a path with a query ("/search?q=x", "?a=1"),
// after trimming white space at both ends. Text that is neither, or that
// holds white space or control characters inside, or a port that is not
// a number up to 65535, or an unclosed "[" of an IPv6 host, is not a URL.
// The parts are given as written, except that the scheme and the host
// are lower-cased and the query is split into name-value pairs: at "&",
// then at the first "=", each decoded with "+" as a space (a pair with no
// "=" has an empty value; empty pieces between "&" are skipped). Bytes
// that a query's escape decodes to but are not UTF-8 become U+FFFD.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transforms/error.h"

namespace transforms {

void appendUrlEncoded(std::string& out, std::string_view bytes);
std::string urlEncode(std::string_view bytes);

std::expected<std::string, Error> urlDecode(std::string_view text);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct UrlParts {
  std::optional<std::string> scheme;  // lower-cased; absent for a path
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> host;  // lower-cased, without the brackets of an IPv6 address
  std::optional<std::uint16_t> port;
  std::string path;
  QueryPairs query;
  std::optional<std::string> fragment;
};

std::expected<UrlParts, Error> parseUrl(std::string_view text);

// A query string's pairs, decoded as parseUrl() decodes them.
QueryPairs parseQuery(std::string_view query);

// The pairs as a query string: name=value joined by "&", each encoded by
// appendUrlEncoded.
std::string encodeQuery(const QueryPairs& pairs);

}  // namespace transforms
