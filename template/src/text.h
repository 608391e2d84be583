#pragma once

// Character and literal helpers shared by the lexer, the parser, the
// executor and the formatter: UTF-8 decoding, the Unicode classes the
// template syntax's rules name (letters, digits, printable characters), and
// quoting and unquoting of its string and character literals.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tmpl::detail {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;
  int width;  // 0 only at the end of the input
};

// Decodes one character; an invalid byte gives U+FFFD with width 1.
Decoded decodeRune(std::string_view s);
// Appends the UTF-8 form; surrogates and values beyond U+10FFFF become U+FFFD.
void appendRune(std::string& out, char32_t r);
// Number of characters, counting each invalid byte as one.
std::size_t runeCount(std::string_view s);
bool validRune(char32_t r);

bool isLetter(char32_t r);
bool isDigit(char32_t r);
// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrint(char32_t r);

// A double-quoted literal with escapes; asciiOnly escapes everything beyond ASCII.
void appendQuoted(std::string& out, std::string_view s, bool asciiOnly);
// A single-quoted character literal.
void appendQuotedRune(std::string& out, char32_t r, bool asciiOnly);
// Whether s can be written between back quotes unchanged.
bool canBackquote(std::string_view s);

// The value of a quoted literal ("...", `...` or '...'); nullopt on bad syntax.
std::optional<std::string> unquote(std::string_view literal);

struct UnquotedChar {
  char32_t value;
  bool multibyte;         // value is a character, not a single byte
  std::string_view tail;  // what follows the character
};
// Decodes the first character or escape of s, a literal quoted by quote.
std::optional<UnquotedChar> unquoteChar(std::string_view s, char quote);

}  // namespace tmpl::detail
