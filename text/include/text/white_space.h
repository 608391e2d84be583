#pragma once

// The Unicode White_Space property, and trimming by it. A byte that is not
// valid UTF-8 is never white space, so trimming keeps it.

#include <string_view>

namespace text {

// The Unicode White_Space property: the ASCII tab, line feed, vertical tab,
// form feed, carriage return and space, U+0085, the no-break space, and the
// spaces and separators of the Z categories.
bool isWhiteSpace(char32_t c);

// s without the White_Space characters at both ends.
std::string_view trimWhiteSpace(std::string_view s);

// Whether s holds a character that is not White_Space.
bool hasNonWhiteSpace(std::string_view s);

}  // namespace text
