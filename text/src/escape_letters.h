#pragma once

// The one-letter escapes of the ASCII controls, \a \b \f \n \r \t \v, both
// ways; quoting and unquoting share them so the two cannot drift apart.

namespace text {

// The letter that escapes c, or 0 when c has none.
constexpr char escapeLetter(unsigned char c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

// The control the escape letter stands for, or 0 when it is none of them.
constexpr char escapedControl(char letter) {
  for (unsigned char c : {'\a', '\b', '\f', '\n', '\r', '\t', '\v'}) {
    if (escapeLetter(c) == letter) return static_cast<char>(c);
  }
  return 0;
}

}  // namespace text
