#include "text/white_space.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(WhiteSpace, IsTheUnicodeProperty) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                     0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Near misses: other controls, the zero-width space and joiners, the
  // byte order mark, the Mongolian vowel separator (no longer a space).
  for (char32_t c : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x7F, 0x84, 0x86, 0x9F, 0xA1, 0x180E, 0x1FFF, 0x200B,
                     0x200D, 0x2027, 0x202A, 0x2060, 0xFEFF, 0xFFFD}) {
    EXPECT_FALSE(isWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(WhiteSpace, TrimsCharactersNotBytes) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  a b  ", "a b"},
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},                          // ideographic space, line separator
      {"\xC2\xA0x\xC2\x85", "x"},                                  // no-break space, next line
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not white
      {" \xA0x\xA0 ", "\xA0x\xA0"},                                // invalid bytes are kept, even a bare A0
      {" \x80\x80\x80\x80 ", "\x80\x80\x80\x80"},
      {"x \xE2\x80", "x \xE2\x80"},  // a cut sequence ends the trim
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimWhiteSpace(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(hasNonWhiteSpace(c.in), !c.out.empty()) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace text
