/*
 * Reads escaped text back into bytes for two grammars. unquote strips the quotes and feeds the
 * rest to unquoteChar, each step handing back the tail for the next; the multibyte flag it returns
 * decides whether a value is written as one raw byte or as UTF-8. appendJsonEscape decodes one
 * JSON escape at the caller's position and joins surrogate pairs. Both grammars share hexValue and
 * the table of one-letter control escapes, and bad syntax ends in nullopt or an error value.
 */
#include "text/unquoting.h"

#include "escape_letters.h"
#include "text/utf8.h"

namespace text {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the first n characters of s, all hex digits; nullopt
// otherwise.
std::optional<char32_t> hexNumber(std::string_view s, std::size_t n) {
  if (s.size() < n) return std::nullopt;
  char32_t v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const int h = hexValue(s[k]);
    if (h < 0) return std::nullopt;
    // Eight digits fill the 32 bits exactly, so n must not exceed 8 or the top digits would be
    // shifted out.
    v = (v << 4) | static_cast<char32_t>(h);
  }
  return v;
}

}  // namespace

std::optional<UnquotedChar> unquoteChar(std::string_view s, char quote) {
  if (s.empty()) return std::nullopt;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == static_cast<unsigned char>(quote) && (quote == '\'' || quote == '"')) return std::nullopt;
  if (c >= 0x80) {
    const utf8::Decoded d = utf8::decode(s, 0);
    // An invalid byte also comes back with multibyte set, so a caller that wants the original byte
    // must take it from the input, as unquote does.
    return UnquotedChar{d.codePoint, true, s.substr(d.length)};
  }
  if (c != '\\') return UnquotedChar{c, false, s.substr(1)};
  if (s.size() <= 1) return std::nullopt;
  const char e = s[1];
  s.remove_prefix(2);
  if (const char control = escapedControl(e); control != 0)
    return UnquotedChar{static_cast<char32_t>(control), false, s};
  switch (e) {
    case 'x':
    case 'u':
    case 'U': {
      const std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      const auto v = hexNumber(s, n);
      if (!v) return std::nullopt;
      s.remove_prefix(n);
      if (e == 'x') return UnquotedChar{*v, false, s};
      if (!utf8::isScalarValue(*v)) return std::nullopt;
      return UnquotedChar{*v, true, s};
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      auto v = static_cast<char32_t>(e - '0');
      // The first digit is already in v, so two more must follow.
      if (s.size() < 2) return std::nullopt;
      for (int k = 0; k < 2; ++k) {
        if (s[k] < '0' || s[k] > '7') return std::nullopt;
        v = (v << 3) | static_cast<char32_t>(s[k] - '0');
      }
      // Three octal digits reach 511: \377 is 255 and passes, \400 is 256 and is refused.
      if (v > 255) return std::nullopt;
      s.remove_prefix(2);
      return UnquotedChar{v, false, s};
    }
    case '\\':
      return UnquotedChar{'\\', false, s};
    case '\'':
    case '"':
      if (e != quote) return std::nullopt;
      return UnquotedChar{static_cast<char32_t>(e), false, s};
    default:
      return std::nullopt;
  }
}

std::optional<std::string> unquote(std::string_view literal, InvalidBytes invalid) {
  // A lone quote character would otherwise serve as both the opening and the closing quote.
  if (literal.size() < 2) return std::nullopt;
  const char quote = literal.front();
  if (quote != literal.back()) return std::nullopt;
  std::string_view body = literal.substr(1, literal.size() - 2);
  std::string out;
  out.reserve(body.size());
  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return std::nullopt;
    for (char c : body) {
      if (c != '\r') out.push_back(c);
    }
    return out;
  }
  if (quote != '"' && quote != '\'') return std::nullopt;
  bool first = true;
  while (!body.empty()) {
    // A second round means more than one character between single quotes, as in 'ab'.
    if (quote == '\'' && !first) return std::nullopt;
    // Back-quoted text has returned by now, so it may hold raw line feeds.
    if (body[0] == '\n') return std::nullopt;
    const auto ch = unquoteChar(body, quote);
    if (!ch) return std::nullopt;
    if (ch->value < 0x80 || !ch->multibyte) {
      out.push_back(static_cast<char>(ch->value));
    } else if (invalid == InvalidBytes::Keep && body[0] != '\\') {
      // The character as it was written: the same bytes when it is valid,
      // the byte itself when it is not.
      out.append(body.substr(0, body.size() - ch->tail.size()));
    } else {
      utf8::append(out, ch->value);
    }
    body = ch->tail;
    first = false;
  }
  // The loop never ran, so the single quotes are empty.
  if (quote == '\'' && first) return std::nullopt;
  return out;
}

namespace {

constexpr bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The four hex digits at s[pos], pos moving past them.
std::expected<char32_t, JsonEscapeError> readUnit(std::string_view s, std::size_t& pos) {
  if (pos + 4 > s.size()) return std::unexpected(JsonEscapeError::TruncatedUnicode);
  char32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    // pos moves before the digit is tested, which leaves it just past a bad one.
    const int h = hexValue(s[pos++]);
    if (h < 0) return std::unexpected(JsonEscapeError::InvalidUnicode);
    v = (v << 4) | static_cast<char32_t>(h);
  }
  return v;
}

}  // namespace

std::expected<void, JsonEscapeError> appendJsonEscape(std::string& out, std::string_view s,
                                                      std::size_t& pos) {
  if (pos >= s.size()) return std::unexpected(JsonEscapeError::Unterminated);
  const char c = s[pos];
  if (c == '"' || c == '\\' || c == '/') {
    out.push_back(c);
    ++pos;
    return {};
  }
  // JSON lacks \a and \v.
  if (const char control = escapedControl(c); control != 0 && c != 'a' && c != 'v') {
    out.push_back(control);
    ++pos;
    return {};
  }
  if (c != 'u') return std::unexpected(JsonEscapeError::InvalidEscape);
  ++pos;
  const auto unit = readUnit(s, pos);
  if (!unit) return std::unexpected(unit.error());
  // At the end of s substr gives an empty view, so a high half that comes last is simply unpaired.
  if (isHighSurrogate(*unit) && s.substr(pos, 2) == "\\u") {
    const std::size_t save = pos;
    pos += 2;
    const auto low = readUnit(s, pos);
    // A malformed second escape fails the whole call, and nothing is appended for the high half.
    if (!low) return std::unexpected(low.error());
    if (isLowSurrogate(*low)) {
      utf8::append(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
      return {};
    }
    pos = save;  // not a pair: the high half stands alone
  }
  // utf8::append writes a lone surrogate as U+FFFD.
  utf8::append(out, *unit);
  return {};
}

}  // namespace text
