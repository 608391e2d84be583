/*
 * Writes text as a quoted JSON string literal and reads such a literal back, with or without its
 * quotes. Both directions make one pass over the bytes, demand valid UTF-8 and stop at the first
 * problem with an error naming its byte offset. Escaping copies untouched stretches in bulk, while
 * unescaping builds its result character by character.
 */
#include "transforms/json_string.h"

#include <fmt/format.h>

#include "text/utf8.h"
#include "text/white_space.h"

namespace transforms {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at text[i]; -1 when they are not there.
long fourHex(std::string_view text, std::size_t i) {
  // All four must lie inside the view, so callers cut the text at the end they allow.
  if (i + 4 > text.size()) return -1;
  long v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const int d = hexDigit(text[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Cuts at whole characters for error messages, so the result may run a few bytes past want when
// the last character is a long one.
std::string_view excerpt(std::string_view text, std::size_t i, std::size_t want) {
  std::size_t end = i;
  while (end < text.size() && end - i < want) end += text::utf8::decode(text, end).length;
  return text.substr(i, end - i);
}

}  // namespace

std::expected<std::string, Error> jsonEscapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2 + text.size() / 16);
  out.push_back('"');
  // Start of the stretch not yet copied; it is flushed before each escape and once after the loop.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const auto d = text::utf8::decode(text, i);
      if (!d.valid) return fail(fmt::format("the text is not UTF-8 at byte {}", i));
      i += d.length;
      continue;
    }
    std::string_view escape;
    char unicode[7];
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\b':
        escape = "\\b";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      default:
        // Everything else from 0x20 up, including '/' and 0x7f, stays in the plain stretch.
        if (c >= 0x20) {
          ++i;
          continue;
        }
        fmt::format_to(unicode, "\\u{:04x}", c);
        escape = std::string_view(unicode, 6);
    }
    out.append(text.substr(plain, i - plain));
    out.append(escape);
    plain = ++i;
  }
  out.append(text.substr(plain));
  out.push_back('"');
  return out;
}

std::expected<std::string, Error> jsonUnescapeString(std::string_view text) {
  const std::string_view trimmed = text::trimWhiteSpace(text);
  // Indexes stay relative to the untrimmed text, so reported offsets match what the caller passed
  // in.
  std::size_t i = static_cast<std::size_t>(trimmed.data() - text.data());
  std::size_t end = i + trimmed.size();
  // An opening quote makes the closing one mandatory; without it any bare quote is an error.
  const bool quoted = !trimmed.empty() && trimmed.front() == '"';
  if (quoted) ++i;
  std::string out;
  out.reserve(trimmed.size());
  bool closed = false;
  while (i < end) {
    const char c = text[i];
    if (c == '"') {
      if (!quoted) return fail(fmt::format("an unescaped quote at byte {}", i));
      // White space after the closing quote was already trimmed, so whatever is left here is real
      // text.
      if (i + 1 != end)
        return fail(
            fmt::format("text after the closing quote at byte {}: \"{}\"", i + 1, excerpt(text, i + 1, 10)));
      closed = true;
      break;
    }
    // Raw line breaks and tabs inside the string are refused too; only their escaped forms pass.
    if (static_cast<unsigned char>(c) < 0x20)
      return fail(fmt::format("a control character (0x{:02x}) at byte {} must be escaped",
                              static_cast<unsigned>(c), i));
    if (static_cast<unsigned char>(c) >= 0x80) {
      const auto d = text::utf8::decode(text, i);
      if (!d.valid) return fail(fmt::format("the text is not UTF-8 at byte {}", i));
      out.append(text.substr(i, d.length));
      i += d.length;
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    // A backslash as the last character has nothing to escape, and this test also guards the read
    // of text[i + 1].
    if (i + 1 >= end) return fail(fmt::format("an unfinished escape at byte {}", i));
    const char e = text[i + 1];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out.push_back(e);
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        // Cutting at end keeps the digits within the trimmed text.
        long unit = fourHex(text.substr(0, end), i + 2);
        if (unit < 0) return fail(fmt::format("a bad \\u escape at byte {}: \"{}\"", i, excerpt(text, i, 6)));
        char32_t cp = static_cast<char32_t>(unit);
        // A low half is valid only after a high one, and the branch below consumes it there, so
        // one met here has no partner.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
          return fail(fmt::format("a lone surrogate at byte {}: \"{}\"", i, excerpt(text, i, 6)));
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // The second escape must follow directly. If it is missing or malformed, low is -1 and
          // fails the range test below.
          const long low = i + 7 < end && text[i + 6] == '\\' && text[i + 7] == 'u'
                               ? fourHex(text.substr(0, end), i + 8)
                               : -1;
          if (low < 0xDC00 || low > 0xDFFF)
            return fail(fmt::format("a lone surrogate at byte {}: \"{}\"", i, excerpt(text, i, 6)));
          cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
               (static_cast<char32_t>(low) - 0xDC00);
          // Skips one escape of the pair; the step after the append skips the other, twelve bytes
          // in all.
          i += 6;
        }
        text::utf8::append(out, cp);
        i += 6;
        continue;
      }
      default:
        return fail(fmt::format("a bad escape at byte {}: \"{}\"", i, excerpt(text, i, 2)));
    }
    i += 2;
  }
  // Also catches a text that is just one quote, for which the loop never runs.
  if (quoted && !closed)
    return fail(fmt::format("no closing quote for the quote at byte {}", trimmed.data() - text.data()));
  return out;
}

}  // namespace transforms
