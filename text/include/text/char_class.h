#pragma once

// The Unicode general categories the layers' rules name. ASCII is answered
// without a table look-up; values past U+10FFFF belong to no category.

namespace text {

// The L categories: upper, lower, title case, modifier and other letters.
bool isLetter(char32_t c);

// Decimal digits (Nd), the ASCII 0 to 9 among them.
bool isDigit(char32_t c);

// Printable: letters, marks, numbers, punctuation and symbols (the L, M, N,
// P and S categories) and the ASCII space. Other spaces, separators,
// controls, format characters, surrogates, private-use and unassigned code
// points are not.
bool isPrint(char32_t c);

}  // namespace text
