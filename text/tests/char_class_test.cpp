#include "text/char_class.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(CharClass, FollowsTheGeneralCategories) {
  struct Case {
    char32_t c;
    bool letter;
    bool digit;
    bool print;
  };
  const Case cases[] = {
      {'a', true, false, true},        {'Z', true, false, true},          {'_', false, false, true},
      {'5', false, true, true},        {' ', false, false, true},         {'\t', false, false, false},
      {0x7F, false, false, false},     {0x85, false, false, false},  // a C1 control
      {0xA0, false, false, false},                                   // no-break space: a space, not printable
      {0xAD, false, false, false},                                   // soft hyphen: a format character
      {0xE9, true, false, true},                                     // é
      {0x2C6, true, false, true},                                    // a modifier letter
      {0x301, false, false, true},                                   // a combining mark
      {0x660, false, true, true},                                    // Arabic-Indic zero
      {0x2164, false, false, true},   // Roman numeral five: a number, not a digit
      {0x2028, false, false, false},  // line separator
      {0x3000, false, false, false},  // ideographic space
      {0x20AC, false, false, true},   // €
      {0x1F600, false, false, true},  // an emoji
      {0xD800, false, false, false},  // a surrogate
      {0xE000, false, false, false},  // private use
      {0xFFFF, false, false, false},  // not a character
      {0x110000, false, false, false}, {0xFFFFFFFF, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLetter(c.c), c.letter) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isDigit(c.c), c.digit) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isPrint(c.c), c.print) << std::hex << static_cast<unsigned>(c.c);
  }
}

}  // namespace
}  // namespace text
