#pragma once

// A text as one JSON string literal, and back.
//
// Escaping writes the text between double quotes with only what JSON
// requires escaped, as JSON.stringify does: \" and \\, the short forms
// \b \f \n \r \t, and \u00XX (lower-case hex) for the other characters
// below U+0020. Every other character, non-ASCII ones included, is kept.
// A text that is not UTF-8 fails with the offset of the first bad byte.
//
//   transforms::jsonEscapeString("say \"hi\"\n") == R"("say \"hi\"\n")"
//
// Unescaping takes one literal, with or without its quotes (white space
// around it is ignored), and gives its value: every JSON escape, \uXXXX
// surrogate pairs joined into one character. A bad or unfinished escape,
// a lone surrogate, an unescaped quote or control character inside, or
// text after the closing quote fails with its byte offset in the text.

#include <expected>
#include <string>
#include <string_view>

#include "transforms/error.h"

namespace transforms {

std::expected<std::string, Error> jsonEscapeString(std::string_view text);
std::expected<std::string, Error> jsonUnescapeString(std::string_view text);

}  // namespace transforms
