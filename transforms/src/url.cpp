/*
 * Percent-encodes and decodes text and takes URLs apart into their pieces. Decoding comes in two
 * tempers: urlDecode stops at the first bad escape or at bytes that are not UTF-8 and says where,
 * while query parts are repaired and never fail. parseUrl cuts the fragment and then the query off
 * the end, reads the scheme from the front, hands the authority to parseAuthority and keeps what
 * remains as the path. Only the names and values of the query are decoded; the user, password,
 * host, path and fragment keep their escapes.
 */
#include "transforms/url.h"

#include <fmt/format.h>

#include "text/utf8.h"
#include "text/white_space.h"

namespace transforms {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hex digits at text[i]; -1 when they are not there.
int escapedByte(std::string_view text, std::size_t i) {
  // The second digit has to lie inside the text: "%4" at the end gives -1, while "%41" gives 4 *
  // 16 + 1 = 65.
  if (i + 2 >= text.size()) return -1;
  const int high = hexDigit(text[i + 1]);
  const int low = hexDigit(text[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The text shown in an error: at most a few bytes from i on, whole
// characters only.
std::string_view excerpt(std::string_view text, std::size_t i, std::size_t want) {
  // Moves by whole characters, so the result can run past want by the rest of the last one. i must
  // not lie beyond the end of the text.
  std::size_t end = i;
  while (end < text.size() && end - i < want) end += text::utf8::decode(text, end).length;
  return text.substr(i, end - i);
}

// A "+" is a space here, and a "%" without two hex digits stays as it is: "a+b%zz" becomes "a
// b%zz".
std::string decodeQueryPart(std::string_view part) {
  std::string bytes;
  bytes.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '+') {
      bytes.push_back(' ');
    } else if (const int b = part[i] == '%' ? escapedByte(part, i) : -1; b >= 0) {
      bytes.push_back(static_cast<char>(b));
      // Skips the two digits; the loop's own step passes the "%".
      i += 2;
    } else {
      bytes.push_back(part[i]);
    }
  }
  // UTF-8 is checked only after all escapes are decoded, because one character can be spread over
  // several of them, as in "%C3%A9".
  if (text::utf8::isValid(bytes)) return bytes;
  std::string repaired;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto d = text::utf8::decode(bytes, i);
    if (d.valid)
      repaired.append(bytes.substr(i, d.length));
    else
      repaired.append(text::utf8::kReplacementBytes);
    i += d.length;
  }
  return repaired;
}

bool isSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeChar(char c) {
  return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return out;
}

std::expected<void, Error> parseAuthority(std::string_view authority, UrlParts& parts) {
  // The last "@" ends the user information, so one inside a password stays there. The first ":"
  // then splits it: "a:b@c@host" gives the user "a" and the password "b@c".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const std::size_t colon = userinfo.find(':');
    parts.user = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) parts.password = std::string(userinfo.substr(colon + 1));
  }
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  // The colons inside brackets belong to the address and must not be taken for the port:
  // "[::1]:8080" gives the host "::1" and the port 8080.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return fail(fmt::format("not a URL: unclosed \"[\" in \"{}\"", authority));
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return fail(fmt::format("not a URL: \"{}\" after the host", rest));
      port = rest.substr(1);
      hasPort = true;
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    hasPort = true;
  }
  if (!host.empty()) parts.host = lowerAscii(host);
  // A colon with nothing after it is accepted and sets no port.
  if (hasPort && !port.empty()) {
    unsigned value = 0;
    for (char c : port) {
      // Testing value before each further digit keeps it from overflowing, however long the port
      // is. The last digit is covered only by the test after the loop, which is what catches
      // 65536.
      if (c < '0' || c > '9' || value > 65535) return fail(fmt::format("not a URL: bad port \"{}\"", port));
      value = value * 10 + unsigned(c - '0');
    }
    if (value > 65535) return fail(fmt::format("not a URL: bad port \"{}\"", port));
    parts.port = static_cast<std::uint16_t>(value);
  }
  return {};
}

}  // namespace

void appendUrlEncoded(std::string& out, std::string_view bytes) {
  // Room for the case without escapes; each escaped byte takes three.
  out.reserve(out.size() + bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 15]);
    }
  }
}

std::string urlEncode(std::string_view bytes) {
  std::string out;
  appendUrlEncoded(out, bytes);
  return out;
}

// Unlike in a query, a "+" stays a plus.
std::expected<std::string, Error> urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Where the text not yet copied to out begins.
  std::size_t plain = 0;
  for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', plain)) {
    out.append(text.substr(plain, i - plain));
    const int b = escapedByte(text, i);
    if (b < 0)
      return fail(fmt::format("\"%\" without two hex digits at byte {}: \"{}\"", i, excerpt(text, i, 3)));
    out.push_back(static_cast<char>(b));
    plain = i + 3;
  }
  out.append(text.substr(plain));
  // Report the first byte that is not UTF-8 where the text had it.
  std::size_t source = 0;
  for (std::size_t i = 0; i < out.size();) {
    const auto d = text::utf8::decode(out, i);
    if (!d.valid)
      return fail(fmt::format("the decoded text is not UTF-8 at byte {}: \"{}\"", source,
                              excerpt(text, source, text[source] == '%' ? 3 : 1)));
    // Each decoded byte came from three bytes of the text if a "%" stands there, else from one;
    // the first loop has proved every "%" to be a full escape. In "a%FF" the "a" moves source to
    // 1, and the error then names byte 1 and shows "%FF".
    for (std::size_t k = 0; k < d.length; ++k) source += text[source] == '%' ? 3 : 1;
    i += d.length;
  }
  return out;
}

// Splits before it decodes, so an escaped "&" or "=" stays part of its name or value. Empty pieces
// are skipped: "a=1&&b" gives a with "1" and b with "".
QueryPairs parseQuery(std::string_view query) {
  QueryPairs pairs;
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      // Only the first "=" separates, so "a=b=c" has the value "b=c".
      const std::size_t eq = piece.find('=');
      pairs.emplace_back(decodeQueryPart(piece.substr(0, eq)), eq == std::string_view::npos
                                                                   ? std::string()
                                                                   : decodeQueryPart(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

std::string encodeQuery(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // After the first pair out is never empty, even if the name and value were, because of the
    // "=".
    if (!out.empty()) out.push_back('&');
    appendUrlEncoded(out, name);
    out.push_back('=');
    appendUrlEncoded(out, value);
  }
  return out;
}

std::expected<UrlParts, Error> parseUrl(std::string_view text) {
  text = text::trimWhiteSpace(text);
  if (text.empty()) return fail("not a URL: the text is empty");
  for (std::size_t i = 0; i < text.size();) {
    const auto d = text::utf8::decode(text, i);
    if (d.codePoint < 0x20 || d.codePoint == 0x7F || (d.valid && text::isWhiteSpace(d.codePoint)))
      return fail(fmt::format("not a URL: white space or a control character at byte {}", i));
    i += d.length;
  }
  UrlParts parts;
  std::string_view rest = text;
  // The fragment, then the query, come off the end.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    // Taken off first, so a "?" inside the fragment does not start a query.
    parts.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  bool hasQuery = false;
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    parts.query = parseQuery(rest.substr(q + 1));
    hasQuery = true;
    rest = rest.substr(0, q);
  }
  std::size_t colon = 0;
  if (!rest.empty() && isSchemeStart(rest[0])) {
    while (colon < rest.size() && isSchemeChar(rest[colon])) ++colon;
  }
  // The run of scheme characters must end at a colon: "a/b:c" stops at the slash and has no
  // scheme.
  const bool absolute = colon > 0 && colon < rest.size() && rest[colon] == ':';
  if (absolute) {
    parts.scheme = lowerAscii(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
  } else if (!rest.starts_with('/') && !hasQuery) {
    return fail(
        fmt::format("not a URL: \"{}\" has no scheme and is not a path with a query", excerpt(text, 0, 40)));
  }
  // This also holds without a scheme, so "//host/path" has a host.
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (auto done = parseAuthority(rest.substr(0, slash), parts); !done) return std::unexpected(done.error());
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  parts.path = std::string(rest);
  return parts;
}

}  // namespace transforms
