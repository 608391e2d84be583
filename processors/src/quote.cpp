// Quoting writes the text as one double-quoted literal: printable
// characters as they are, the usual control characters as their short
// escapes, anything else as a hex escape. Bytes that are not UTF-8 are
// kept as \x escapes, so quoting and unquoting give back every byte.

#include <fmt/format.h>

#include "processors/processors.h"
#include "utf8.h"

namespace processors {

std::string quoteText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  auto hexByte = [&](unsigned char b) {
    out += "\\x";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto d = utf8::decode(text, i);
    const char32_t c = d.codePoint;
    if (!d.valid) {
      hexByte(static_cast<unsigned char>(text[i]));
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (utf8::isPrint(c)) {
      out.append(text.substr(i, d.length));
    } else {
      switch (c) {
        case 0x07:
          out += "\\a";
          break;
        case 0x08:
          out += "\\b";
          break;
        case 0x0C:
          out += "\\f";
          break;
        case 0x0A:
          out += "\\n";
          break;
        case 0x0D:
          out += "\\r";
          break;
        case 0x09:
          out += "\\t";
          break;
        case 0x0B:
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            hexByte(static_cast<unsigned char>(c));
          } else if (c <= 0xFFFF) {
            out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
          } else {
            out += fmt::format("\\U{:08x}", static_cast<std::uint32_t>(c));
          }
      }
    }
    i += d.length;
  }
  out.push_back('"');
  return out;
}

TextProcessor quote() {
  return TextProcessor{
      .key = "quote",
      .label = "String: Quote",
      .kind =
          TextFilter([](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            return TextFilterResponse{quoteText(text), false};
          }),
  };
}

}  // namespace processors
