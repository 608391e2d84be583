/*
 * Turns text into quoted literals in one pass that sorts each byte or character into plain or in
 * need of rewriting. appendQuoted leaves plain input behind the index run and copies it in one
 * append when something must be rewritten or the text ends. appendQuotedChar takes a single code
 * point through appendLiteralChar instead. Both draw on the same helpers for hex, Unicode and
 * control escapes, so they spell those alike.
 */
#include "text/quoting.h"

#include "escape_letters.h"
#include "text/char_class.h"
#include "text/utf8.h"

namespace text {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char b) {
  out += "\\x";
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xF]);
}

// \uNNNN, or \UNNNNNNNN past the Basic Multilingual Plane.
void appendUnicodeEscape(std::string& out, char32_t c) {
  if (c < 0x10000) {
    out += "\\u";
    // The highest digit goes first: for U+200B the shifts 12, 8, 4 and 0 give 2, 0, 0 and b.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  } else {
    out += "\\U";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
  }
}

// The escape of an ASCII control or DEL: its one-letter escape where the
// style has one (JSON lacks \a and \v), else \xNN, or \u00nn in JSON.
void appendControl(std::string& out, unsigned char c, bool json) {
  const char letter = escapeLetter(c);
  if (letter != 0 && !(json && (letter == 'a' || letter == 'v'))) {
    out.push_back('\\');
    out.push_back(letter);
  } else if (json) {
    out += "\\u00";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  } else {
    appendHexByte(out, c);
  }
}

// One character of a Literal or AsciiLiteral, its quote being quote.
void appendLiteralChar(std::string& out, char32_t c, char quote, bool asciiOnly) {
  // Just the literal's own quote is escaped, so a double quote inside single quotes stays bare.
  if (c == static_cast<char32_t>(quote) || c == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(c));
  } else if (c < 0x80) {
    if (isPrint(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      appendControl(out, static_cast<unsigned char>(c), false);
    }
  } else if (!asciiOnly && isPrint(c)) {
    utf8::append(out, c);
  } else {
    appendUnicodeEscape(out, c);
  }
}

// Whether the ASCII byte c is copied as it is between double quotes.
bool plainAscii(unsigned char c, QuoteStyle style) {
  if (c == '"' || c == '\\') return false;
  return (c >= 0x20 && c < 0x7F) || (c == 0x7F && style == QuoteStyle::Json);
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s, QuoteStyle style) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  std::size_t run = 0;  // start of the plain run not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (plainAscii(c, style)) {
        ++i;
        continue;
      }
      // The pending run must go out before the escape, or the order would change: for a, line
      // feed, b, the a is copied here, the escape follows, and run restarts at b.
      out.append(s.data() + run, i - run);
      if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else {
        appendControl(out, c, style == QuoteStyle::Json);
      }
      run = ++i;
      continue;
    }
    if (style == QuoteStyle::Message) {
      if (const std::size_t n = utf8::looseLength(s, i); n != 0) {
        // The sequence joins the pending run and is copied with it later.
        i += n;
        continue;
      }
      out.append(s.data() + run, i - run);
      appendHexByte(out, c);
      run = ++i;
      continue;
    }
    const utf8::Decoded d = utf8::decode(s, i);
    // AsciiLiteral matches neither case, so its valid characters past ASCII fall through to
    // appendUnicodeEscape.
    if (d.valid && (style == QuoteStyle::Json || (style == QuoteStyle::Literal && isPrint(d.codePoint)))) {
      i += d.length;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (!d.valid) {
      if (style == QuoteStyle::Json) {
        out += utf8::kReplacementBytes;
      } else {
        // An invalid byte has length 1, so c is all there is to write.
        appendHexByte(out, c);
      }
    } else {
      appendUnicodeEscape(out, d.codePoint);
    }
    i += d.length;
    run = i;
  }
  // Copies what follows the last escape, or the whole text when nothing was escaped.
  out.append(s.data() + run, i - run);
  out.push_back('"');
}

std::string quoted(std::string_view s, QuoteStyle style) {
  std::string out;
  appendQuoted(out, s, style);
  return out;
}

void appendQuotedChar(std::string& out, char32_t c, bool asciiOnly) {
  if (!utf8::isScalarValue(c)) c = utf8::kReplacement;
  out.push_back('\'');
  appendLiteralChar(out, c, '\'', asciiOnly);
  out.push_back('\'');
}

bool canBackquote(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::decode(s, i);
    i += d.length;
    if (!d.valid) return false;
    if (d.length > 1) {
      if (d.codePoint == 0xFEFF) return false;
      continue;
    }
    if ((d.codePoint < ' ' && d.codePoint != '\t') || d.codePoint == '`' || d.codePoint == 0x7F) return false;
  }
  return true;
}

}  // namespace text
