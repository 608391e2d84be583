/*
 * Holds the UTF-8 functions to their two rules. The strict tests cover decode and the functions
 * that agree with it, isValid, count and append, with values at the edges of each sequence length.
 * The loose tests show what leadLength and looseLength accept although decode refuses it, so a
 * change that tightens one or relaxes the other fails here.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace text::utf8 {
namespace {

TEST(Utf8Decode, FollowsTheStrictRule) {
  struct Case {
    std::string_view bytes;
    char32_t codePoint;
    std::size_t length;
    bool valid;
  };
  // The valid rows sit at the edges where the length changes, such as 0x7FF and 0x800, and on both
  // sides of the surrogates. E0 9F BF carries the bits of 0x7FF, which fits in two bytes, so it is
  // overlong; F4 90 80 80 carries 0x110000, one past the last code point.
  const Case cases[] = {
      {"A", 'A', 1, true},
      {std::string_view("\0", 1), 0, 1, true},
      {"\x7F", 0x7F, 1, true},
      {"\xC2\x80", 0x80, 2, true},
      {"\xDF\xBF", 0x7FF, 2, true},
      {"\xE0\xA0\x80", 0x800, 3, true},
      {"\xED\x9F\xBF", 0xD7FF, 3, true},
      {"\xEE\x80\x80", 0xE000, 3, true},
      {"\xEF\xBF\xBF", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80", 0x10000, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xE2\x82\xAC rest", 0x20AC, 3, true},
      // Overlong forms.
      {"\xC0\x80", 0xFFFD, 1, false},
      {"\xC1\xBF", 0xFFFD, 1, false},
      {"\xE0\x9F\xBF", 0xFFFD, 1, false},
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},
      // Surrogates and values past U+10FFFF.
      {"\xED\xA0\x80", 0xFFFD, 1, false},
      {"\xED\xBF\xBF", 0xFFFD, 1, false},
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},
      {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"\xFF", 0xFFFD, 1, false},
      // Stray continuation bytes and cut sequences: only the first byte goes.
      {"\x80", 0xFFFD, 1, false},
      {"\xBF\x80", 0xFFFD, 1, false},
      {"\xE2\x82", 0xFFFD, 1, false},
      {"\xE2\x82x", 0xFFFD, 1, false},
      {"\xF0\x9F\x98", 0xFFFD, 1, false},
      {"\xC3"
       "A",
       0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.bytes, 0);
    EXPECT_EQ(d.codePoint, c.codePoint) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.valid, c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Decode, ReadsFromTheGivenPositionWithinTheText) {
  // The sequence is cut by the end of the text, not by a later position.
  const std::string_view s = "a\xE2\x82\xAC\xE2\x82";
  // The euro sign fills positions 1 to 3. Position 4 is a lead byte whose third byte is missing,
  // and 5 is a continuation byte with no lead.
  EXPECT_EQ(decode(s, 1).codePoint, 0x20ACu);
  EXPECT_FALSE(decode(s, 4).valid);
  EXPECT_FALSE(decode(s, 5).valid);
}

TEST(Utf8, IsValidCountAndScalarValues) {
  EXPECT_TRUE(isValid(""));
  EXPECT_TRUE(isValid("plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(isValid("ok\xED\xA0\x80"));
  EXPECT_FALSE(isValid("cut \xE2\x82"));

  EXPECT_EQ(count(""), 0u);
  // Five bytes, but three characters.
  EXPECT_EQ(count("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(count("\xE2\x82x\xFF"), 4u);  // each invalid byte is one

  EXPECT_TRUE(isScalarValue(0));
  EXPECT_TRUE(isScalarValue(0xD7FF));
  // Both ends of the surrogate range, 0xD800 and 0xDFFF, are excluded, while 0x10FFFF itself is
  // allowed.
  EXPECT_FALSE(isScalarValue(0xD800));
  EXPECT_FALSE(isScalarValue(0xDFFF));
  EXPECT_TRUE(isScalarValue(0x10FFFF));
  EXPECT_FALSE(isScalarValue(0x110000));
}

TEST(Utf8Append, EncodesScalarValuesAndReplacesTheRest) {
  struct Case {
    char32_t codePoint;
    std::string_view bytes;
  };
  const Case cases[] = {
      {'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // Starting from "x" shows that append adds to the string and does not overwrite it.
    std::string out = "x";
    append(out, c.codePoint);
    EXPECT_EQ(out, "x" + std::string(c.bytes)) << std::hex << static_cast<unsigned>(c.codePoint);
  }
  // Every scalar value goes there and back.
  for (char32_t c = 0; c <= kMaxCodePoint; c += (c < 0x3000 ? 1 : 97)) {
    // Surrogates are skipped because append turns them into U+FFFD, which would not compare equal.
    // The step of 1 below 0x3000 crosses the edges at 0x80 and 0x800 without a gap; from there on
    // values are sampled.
    if (!isScalarValue(c)) continue;
    std::string out;
    append(out, c);
    const Decoded d = decode(out, 0);
    // Comparing the length with the whole output also proves that append wrote a single sequence
    // and nothing after it.
    ASSERT_TRUE(d.valid && d.codePoint == c && d.length == out.size())
        << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Utf8Loose, TrustsTheLeadByte) {
  // 1 is the answer both for ASCII and for a byte that cannot lead a sequence, such as 0x80 or
  // 0xF8, so it does not mean the byte is valid.
  EXPECT_EQ(leadLength('a'), 1u);
  EXPECT_EQ(leadLength(0x80), 1u);
  EXPECT_EQ(leadLength(0xBF), 1u);
  EXPECT_EQ(leadLength(0xC0), 2u);
  EXPECT_EQ(leadLength(0xDF), 2u);
  EXPECT_EQ(leadLength(0xE0), 3u);
  EXPECT_EQ(leadLength(0xEF), 3u);
  EXPECT_EQ(leadLength(0xF0), 4u);
  EXPECT_EQ(leadLength(0xF7), 4u);
  EXPECT_EQ(leadLength(0xF8), 1u);
  EXPECT_EQ(leadLength(0xFF), 1u);

  struct Case {
    std::string_view bytes;
    std::size_t length;
  };
  // A length of 0 covers ASCII as well as broken sequences: the loose rule reports multi-byte
  // forms only. F7 BF BF BF passes with the bits of 0x1FFFFF, since neither range nor shortest
  // form is checked.
  const Case cases[] = {
      {"a", 0},
      {"\xC3\xA9", 2},
      {"\xC0\x80", 2},          // overlong, yet it passes
      {"\xED\xA0\x80", 3},      // a surrogate too
      {"\xF7\xBF\xBF\xBF", 4},  // and a value far past U+10FFFF
      {"\x80", 0},
      {"\xE2\x82", 0},
      {"\xE2\x82x", 0},
      {"\xF8\x80\x80\x80", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(looseLength(c.bytes, 0), c.length) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace text::utf8
