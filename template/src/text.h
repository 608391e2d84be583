#pragma once

// The text primitives under the names the lexer, the parser, the executor
// and the formatter use: UTF-8 decoding, the Unicode classes the template
// syntax names (letters, digits, printable characters), and quoting and
// unquoting of its string and character literals. The rules
// themselves live in the text library; this only fixes the template syntax's
// choices among them (an invalid byte reads as U+FFFD of width 1, and an
// unquoted literal turns one into U+FFFD).

#include <optional>
#include <string>
#include <string_view>

#include "text/char_class.h"
#include "text/quoting.h"
#include "text/unquoting.h"
#include "text/utf8.h"

namespace tmpl::detail {

inline constexpr char32_t kRuneError = ::text::utf8::kReplacement;

struct Decoded {
  char32_t rune;
  int width;  // 0 only at the end of the input
};

// Decodes one character; an invalid byte gives U+FFFD with width 1.
inline Decoded decodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const ::text::utf8::Decoded d = ::text::utf8::decode(s, 0);
  return {d.codePoint, static_cast<int>(d.length)};
}

using ::text::isDigit;
using ::text::isLetter;
using ::text::isPrint;

// A double-quoted literal with escapes; asciiOnly escapes everything beyond ASCII.
inline void appendQuoted(std::string& out, std::string_view s, bool asciiOnly) {
  ::text::appendQuoted(out, s, asciiOnly ? ::text::QuoteStyle::AsciiLiteral : ::text::QuoteStyle::Literal);
}
// Whether s can be written between back quotes unchanged.
using ::text::canBackquote;

// The value of a quoted literal ("...", `...` or '...'); nullopt on bad syntax.
inline std::optional<std::string> unquote(std::string_view literal) {
  return ::text::unquote(literal, ::text::InvalidBytes::Replace);
}

// Decodes the first character or escape of s, a literal quoted by quote.
using ::text::unquoteChar;
using ::text::UnquotedChar;

}  // namespace tmpl::detail
