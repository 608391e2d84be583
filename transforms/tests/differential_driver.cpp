// Runs the transforms on inputs from differential_test.py: each input line
// is "OP HEX" (the input's bytes in hex), each output line "ok HEX" or
// "err MESSAGE". Hex keeps any byte, line breaks included, on one line.

#include <iostream>
#include <string>

#include "transforms/base64_url.h"
#include "transforms/digest.h"
#include "transforms/hex.h"
#include "transforms/html.h"
#include "transforms/json_string.h"
#include "transforms/text_count.h"
#include "transforms/unix_time.h"
#include "transforms/url.h"

namespace {

using transforms::Error;
using Result = std::expected<std::string, Error>;

// An absent part gives "-", which is not a hex digit, so it stays distinct from a part that is
// present but empty.
std::string field(const std::optional<std::string>& part) {
  return part ? transforms::hexEncode(*part) : std::string("-");
}

// The input arrives with its hex already undone, so it may hold NUL bytes and line breaks. The op
// must match exactly, case included.
Result run(const std::string& op, const std::string& in) {
  using namespace transforms;
  if (op == "url-encode") return urlEncode(in);
  if (op == "url-decode") return urlDecode(in);
  if (op == "url-parse") {
    auto parts = parseUrl(in);
    if (!parts) return std::unexpected(parts.error());
    // Seven fields in fixed order, split by single spaces: the port is decimal or "-", and the
    // path is plain hex since it is not optional.
    std::string out = field(parts->scheme) + " " + field(parts->user) + " " + field(parts->password) + " " +
                      field(parts->host) + " " + (parts->port ? std::to_string(*parts->port) : "-") + " " +
                      hexEncode(parts->path) + " " + field(parts->fragment);
    // Query pairs follow in the order parsed, repeated names kept. Hex has neither a colon nor a
    // space, so both separators are unambiguous.
    for (const auto& [name, value] : parts->query) out += " " + hexEncode(name) + ":" + hexEncode(value);
    return out;
  }
  if (op == "html-escape") return htmlEscape(in);
  if (op == "html-unescape") return htmlUnescape(in);
  if (op == "json-escape") return jsonEscapeString(in);
  if (op == "json-unescape") return jsonUnescapeString(in);
  if (op == "hex-encode") return hexEncode(in);
  if (op == "hex-decode") return hexDecode(in);
  if (op == "base64url-encode") return base64UrlEncode(in);
  if (op == "base64url-decode") return base64UrlDecode(in);
  if (op == "md5") return hexDigest(DigestAlgorithm::md5, in);
  if (op == "sha1") return hexDigest(DigestAlgorithm::sha1, in);
  if (op == "sha256") return hexDigest(DigestAlgorithm::sha256, in);
  if (op == "sha512") return hexDigest(DigestAlgorithm::sha512, in);
  if (op == "hmac-sha256") {
    // The first 0x1F byte ends the first argument, so only the second may contain one:
    // "k\x1Fa\x1Fb" splits into "k" and "a\x1Fb".
    const auto space = in.find('\x1f');
    return hmacSha256Hex(in.substr(0, space), in.substr(space + 1));
  }
  if (op == "count") {
    const auto c = countText(in);
    // "two words\nthird\n" gives "3 3 16 16".
    return std::to_string(c.lines) + " " + std::to_string(c.words) + " " + std::to_string(c.characters) +
           " " + std::to_string(c.bytes);
  }
  if (op == "unix-to-date") return unixToRfc3339(in);
  if (op == "date-to-unix") return dateToUnix(in);
  // An unknown op becomes an ordinary "err" line and the loop in main goes on.
  return std::unexpected(Error{"unknown op " + op});
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto space = line.find(' ');
    const std::string op = line.substr(0, space);
    // A line without a space is an op with empty input, so "md5" and "md5 " mean the same.
    auto in = transforms::hexDecode(space == std::string::npos ? "" : line.substr(space + 1));
    // Input that is not hex breaks the line protocol itself, so the run stops here with no output
    // line for it.
    if (!in) return 2;
    auto out = run(op, *in);
    // The result is hexed even when it is text already: hex-encode of "a" returns "61", which goes
    // out as "ok 3631".
    if (out)
      std::cout << "ok " << transforms::hexEncode(*out) << '\n';
    else
      std::cout << "err " << out.error().message << '\n';
  }
  return 0;
}
