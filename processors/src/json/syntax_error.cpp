#include "json/syntax_error.h"

namespace processors::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendCodePoint(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

}  // namespace

std::string quoteChar(unsigned char c) {
  std::string out = "'";
  switch (c) {
    case '\'':
      out += "\\'";
      break;
    case '"':
      out += '"';
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\a':
      out += "\\a";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\v':
      out += "\\v";
      break;
    default:
      if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
      } else if ((c >= 0x80 && c <= 0xa0) || c == 0xad) {
        // Latin-1 controls, the no-break space and the soft hyphen are not
        // printable: they are shown as escapes.
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
      } else {
        appendCodePoint(out, c);
      }
  }
  out += '\'';
  return out;
}

std::string invalidCharacter(unsigned char c, std::string_view context) {
  std::string out = "invalid character ";
  out += quoteChar(c);
  out += ' ';
  out += context;
  return out;
}

}  // namespace processors::json
