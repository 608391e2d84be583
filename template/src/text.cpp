/*
 * Converts between UTF-8 bytes and code points, classifies code points by their utf8proc category,
 * and writes and reads quoted literals. The loops rest on decodeRune, which reports malformed
 * input as kRuneError with width 1, so they move on by at least one byte. Quoting walks a string
 * rune by rune and escapes what isPrint rejects; unquoting takes one character or escape at a time
 * and carries on with the tail it gets back. No state is kept between calls.
 */
#include "text.h"

#include <utf8proc.h>

namespace tmpl::detail {

// The width tells a malformed byte from a real U+FFFD: the first has width 1, the second is the
// three bytes EF BF BD and has width 3.
Decoded decodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  int need = 0;
  char32_t r = 0;
  char32_t min = 0;
  // C0 and C1 could only start overlong forms and 80 to BF are continuation bytes, so they fall
  // through to the error branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, r = b0 & 0x07, min = 0x10000;
  } else {
    return {kRuneError, 1};
  }
  if (s.size() < static_cast<std::size_t>(need) + 1) return {kRuneError, 1};
  for (int k = 1; k <= need; ++k) {
    auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return {kRuneError, 1};
    // For é, the bytes C3 A9 give r = 3, then (3 << 6) | 0x29 = 0xE9.
    r = (r << 6) | (b & 0x3F);
  }
  // Well-formed bits can still be invalid: E0 80 80 decodes to 0, below its minimum of 0x800, and
  // ED A0 80 decodes to the surrogate D800.
  if (r < min || r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) return {kRuneError, 1};
  return {r, need + 1};
}

bool validRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void appendRune(std::string& out, char32_t r) {
  if (!validRune(r)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

// Each malformed byte counts as one rune, so the byte FF followed by é counts 2.
std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    i += b < 0x80 ? 1 : static_cast<std::size_t>(decodeRune(s.substr(i)).width);
    ++n;
  }
  return n;
}

namespace {

// The range check comes before the cast because utf8proc takes a signed 32-bit value.
utf8proc_category_t category(char32_t r) {
  if (r > kMaxRune) return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(r));
}

}  // namespace

bool isLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  switch (category(r)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool isDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return category(r) == UTF8PROC_CATEGORY_ND;
}

// The ASCII space is printable, but other spaces such as U+00A0 are in category ZS and therefore
// get escaped in quoted text.
bool isPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  switch (category(r)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

void appendEscapedRune(std::string& out, char32_t r, char quote, bool asciiOnly) {
  // The quote and the backslash are themselves printable, so they must be handled before the
  // isPrint branches copy them bare.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (asciiOnly) {
    if (r < 0x80 && isPrint(r)) {
      out.push_back(static_cast<char>(r));
      return;
    }
  } else if (isPrint(r)) {
    appendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    out.push_back(kLowerHex[(r >> 4) & 0xF]);
    out.push_back(kLowerHex[r & 0xF]);
    return;
  }
  if (!validRune(r)) r = kRuneError;
  if (r < 0x10000) {
    out += "\\u";
    for (int s = 12; s >= 0; s -= 4) out.push_back(kLowerHex[(r >> s) & 0xF]);
  } else {
    out += "\\U";
    for (int s = 28; s >= 0; s -= 4) out.push_back(kLowerHex[(r >> s) & 0xF]);
  }
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s, bool asciiOnly) {
  out.push_back('"');
  while (!s.empty()) {
    auto b = static_cast<unsigned char>(s[0]);
    Decoded d = b < 0x80 ? Decoded{b, 1} : decodeRune(s);
    // A malformed byte is written as its own hex value, so the original byte can be recovered; a
    // real U+FFFD has width 3 and takes the other branch.
    if (d.width == 1 && d.rune == kRuneError) {
      out += "\\x";
      out.push_back(kLowerHex[b >> 4]);
      out.push_back(kLowerHex[b & 0xF]);
    } else {
      appendEscapedRune(out, d.rune, '"', asciiOnly);
    }
    s.remove_prefix(static_cast<std::size_t>(d.width));
  }
  out.push_back('"');
}

void appendQuotedRune(std::string& out, char32_t r, bool asciiOnly) {
  if (!validRune(r)) r = kRuneError;
  out.push_back('\'');
  appendEscapedRune(out, r, '\'', asciiOnly);
  out.push_back('\'');
}

bool canBackquote(std::string_view s) {
  while (!s.empty()) {
    Decoded d = decodeRune(s);
    s.remove_prefix(static_cast<std::size_t>(d.width));
    if (d.width > 1) {
      if (d.rune == 0xFEFF) return false;
      continue;
    }
    if (d.rune == kRuneError) return false;
    // Tab is the one control character allowed. A carriage return must be refused because unquote
    // drops it from back-quoted text.
    if ((d.rune < ' ' && d.rune != '\t') || d.rune == '`' || d.rune == 0x7F) return false;
  }
  return true;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The multibyte flag tells the caller whether to encode the value as UTF-8 or to store it as a
// single byte.
std::optional<UnquotedChar> unquoteChar(std::string_view s, char quote) {
  if (s.empty()) return std::nullopt;
  auto c = static_cast<unsigned char>(s[0]);
  if (c == static_cast<unsigned char>(quote) && (quote == '\'' || quote == '"')) return std::nullopt;
  if (c >= 0x80) {
    Decoded d = decodeRune(s);
    return UnquotedChar{d.rune, true, s.substr(static_cast<std::size_t>(d.width))};
  }
  if (c != '\\') return UnquotedChar{c, false, s.substr(1)};
  // A lone backslash at the end has nothing to escape, as in the body of "abc\".
  if (s.size() <= 1) return std::nullopt;
  char e = s[1];
  s.remove_prefix(2);
  switch (e) {
    case 'a':
      return UnquotedChar{'\a', false, s};
    case 'b':
      return UnquotedChar{'\b', false, s};
    case 'f':
      return UnquotedChar{'\f', false, s};
    case 'n':
      return UnquotedChar{'\n', false, s};
    case 'r':
      return UnquotedChar{'\r', false, s};
    case 't':
      return UnquotedChar{'\t', false, s};
    case 'v':
      return UnquotedChar{'\v', false, s};
    case 'x':
    case 'u':
    case 'U': {
      std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) return std::nullopt;
      char32_t v = 0;
      for (std::size_t k = 0; k < n; ++k) {
        int h = hexValue(s[k]);
        if (h < 0) return std::nullopt;
        v = (v << 4) | static_cast<char32_t>(h);
      }
      s.remove_prefix(n);
      if (e == 'x') return UnquotedChar{v, false, s};
      if (!validRune(v)) return std::nullopt;
      return UnquotedChar{v, true, s};
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      char32_t v = static_cast<char32_t>(e - '0');
      if (s.size() < 2) return std::nullopt;
      for (int k = 0; k < 2; ++k) {
        if (s[k] < '0' || s[k] > '7') return std::nullopt;
        v = (v << 3) | static_cast<char32_t>(s[k] - '0');
      }
      // Three octal digits can exceed a byte: \101 is 65, but \400 is 256 and is refused.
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

std::optional<std::string> unquote(std::string_view in) {
  // With fewer than two bytes, one quote character would serve as both the opening and the closing
  // one.
  if (in.size() < 2) return std::nullopt;
  char quote = in.front();
  if (quote != in.back()) return std::nullopt;
  std::string_view body = in.substr(1, in.size() - 2);
  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(body.size());
    for (char c : body) {
      if (c != '\r') out.push_back(c);
    }
    return out;
  }
  if (quote != '"' && quote != '\'') return std::nullopt;
  std::string out;
  out.reserve(body.size());
  bool first = true;
  while (!body.empty()) {
    // A single-quoted literal holds exactly one character, so 'ab' fails on the second pass and ''
    // fails after the loop.
    if (quote == '\'' && !first) return std::nullopt;
    if (body[0] == '\n') return std::nullopt;
    auto ch = unquoteChar(body, quote);
    if (!ch) return std::nullopt;
    if (ch->value < 0x80 || !ch->multibyte) {
      out.push_back(static_cast<char>(ch->value));
    } else {
      appendRune(out, ch->value);
    }
    body = ch->tail;
    first = false;
  }
  if (quote == '\'' && first) return std::nullopt;
  return out;
}

}  // namespace tmpl::detail
