#pragma once

// Writing text as a double-quoted string literal, in one of the styles the
// layers need. Each style is its own set of rules rather than a mix of
// switches, because each is fixed by what reads the literal back:
//
//   Literal       The escaped literal that unquote() reads back byte for
//                 byte (unquoting.h): printable characters as they are; the
//                 quote, the backslash and the controls \a \b \f \n \r \t
//                 \v escaped; other ASCII controls and DEL as \xNN; other
//                 characters that are not printable (char_class.h) as
//                 \uNNNN or \UNNNNNNNN; and each byte that is not valid
//                 UTF-8 as \xNN.
//   AsciiLiteral  Literal with every character past ASCII escaped, so the
//                 result is pure ASCII.
//   Json          A JSON string: the quote, the backslash and the controls
//                 \b \f \n \r \t escaped, other controls below U+0020 as
//                 \u00nn, everything else (DEL included) as it is; a byte
//                 that is not valid UTF-8 becomes U+FFFD, as JSON text must
//                 be UTF-8.
//   Message       Text shown inside a message: ASCII as in Literal, and every
//                 sequence past ASCII as it is when its lead byte's
//                 continuation bytes follow (utf8::looseLength), each other
//                 byte as \xNN.
//
// Hex digits are lower case throughout. Plain runs are copied in bulk, so
// quoting a long text costs little more than copying it.

#include <string>
#include <string_view>

namespace text {

enum class QuoteStyle : unsigned char { Literal, AsciiLiteral, Json, Message };

// Appends s to out between double quotes, escaped by style.
void appendQuoted(std::string& out, std::string_view s, QuoteStyle style = QuoteStyle::Literal);

// The same as a new string.
std::string quoted(std::string_view s, QuoteStyle style = QuoteStyle::Literal);

// Appends c as a single-quoted character literal, escaped as in Literal (or
// AsciiLiteral when asciiOnly) with the single quote escaped instead of the
// double one. A value that is not a scalar value is written as U+FFFD.
void appendQuotedChar(std::string& out, char32_t c, bool asciiOnly = false);

// Whether s can stand between back quotes unchanged: valid UTF-8 with no
// back quote, no control but the tab, no DEL and no byte order mark.
bool canBackquote(std::string_view s);

}  // namespace text
