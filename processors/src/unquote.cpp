// Unquoting accepts exactly one literal in one of three forms: double
// quotes with escapes, back quotes taken literally (carriage returns
// dropped), or single quotes around one character. Anything else is
// "invalid syntax".

#include "processors/processors.h"
#include "utf8.h"

namespace processors {
namespace {

constexpr const char* kInvalid = "invalid syntax";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one escape at body[pos] (just after the backslash) and appends its
// value; quote is the literal's own quote character, the only one of the
// two quotes that may be escaped in it.
bool readEscape(std::string_view body, std::size_t& pos, char quote, std::string& out) {
  if (pos >= body.size()) return false;
  const char c = body[pos++];
  switch (c) {
    case 'a':
      out.push_back('\a');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'v':
      out.push_back('\v');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '"':
    case '\'':
      if (c != quote) return false;
      out.push_back(c);
      return true;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      if (pos + 2 > body.size()) return false;
      int value = c - '0';
      for (int k = 0; k < 2; ++k) {
        const char d = body[pos++];
        if (d < '0' || d > '7') return false;
        value = value * 8 + (d - '0');
      }
      if (value > 255) return false;
      out.push_back(static_cast<char>(value));
      return true;
    }
    case 'x':
    case 'u':
    case 'U': {
      const std::size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (pos + digits > body.size()) return false;
      std::uint32_t value = 0;
      for (std::size_t k = 0; k < digits; ++k) {
        const int h = hexValue(body[pos++]);
        if (h < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(h);
      }
      if (c == 'x') {
        out.push_back(static_cast<char>(value));
        return true;
      }
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
      utf8::append(out, static_cast<char32_t>(value));
      return true;
    }
    default:
      return false;
  }
}

std::expected<std::string, Error> unquoteLiteral(std::string_view lit) {
  if (lit.size() < 2 || lit.front() != lit.back()) return fail(kInvalid);
  const char quote = lit.front();
  const std::string_view body = lit.substr(1, lit.size() - 2);
  std::string out;
  out.reserve(body.size());

  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return fail(kInvalid);
    for (char c : body) {
      if (c != '\r') out.push_back(c);
    }
    return out;
  }
  if (quote != '"' && quote != '\'') return fail(kInvalid);

  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < body.size();) {
    const char c = body[pos];
    if (c == quote || c == '\n') return fail(kInvalid);
    if (c == '\\') {
      ++pos;
      if (!readEscape(body, pos, quote, out)) return fail(kInvalid);
    } else {
      // A byte that is not UTF-8 is kept as it is rather than lost.
      const auto d = utf8::decode(body, pos);
      out.append(body.substr(pos, d.length));
      pos += d.length;
    }
    ++characters;
  }
  if (quote == '\'' && characters != 1) return fail(kInvalid);
  return out;
}

}  // namespace

std::expected<std::string, Error> unquoteText(std::string_view text) {
  const bool endsWithNewline = !text.empty() && text.back() == '\n';
  auto value = unquoteLiteral(utf8::trimWhiteSpace(text));
  if (value && endsWithNewline) value->push_back('\n');
  return value;
}

TextProcessor unquote() {
  return TextProcessor{
      .key = "unquote",
      .label = "String: Unquote",
      .kind =
          TextFilter([](const Context&, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            auto value = unquoteText(text);
            if (!value) return std::unexpected(value.error());
            return TextFilterResponse{std::move(*value), false};
          }),
  };
}

}  // namespace processors
