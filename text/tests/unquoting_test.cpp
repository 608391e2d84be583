/*
 * Checks how quoted literals and JSON escapes are turned back into bytes. unquote takes a whole
 * literal and gives no value on bad syntax, while unquoteChar reads one character and returns the
 * rest as a tail. appendJsonEscape starts after the backslash, appends to a string and moves a
 * position, which the tests compare on success and on failure.
 */
#include "text/unquoting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace text {
namespace {

TEST(Unquoting, ReadsTheThreeForms) {
  struct Case {
    std::string_view literal;
    // Empty when the literal must be refused, which differs from an empty string as the value.
    std::optional<std::string_view> value;
  };
  // Octal \101 is 64 + 1 = 65, the same byte as \x41, while \400 would be 256. In the back-quoted
  // row the backslash and n stay two characters, and the carriage return is dropped.
  const Case cases[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\a\b\f\n\r\t\v\\\"")", "\a\b\f\n\r\t\v\\\""},
      {R"("\x41\101\u00e9\U0001F600")", "AA\xC3\xA9\xF0\x9F\x98\x80"},
      {R"("\xff\377")", "\xFF\xFF"},  // one byte each, not a character
      {R"("it's")", "it's"},
      {"`raw \\n \"x\"\r\n`", "raw \\n \"x\"\n"},
      {"'a'", "a"},
      {R"('\'')", "'"},
      {"'\xC3\xA9'", "\xC3\xA9"},
      {R"('\u00e9')", "\xC3\xA9"},
      // Bad syntax.
      {"", std::nullopt},
      {"\"", std::nullopt},
      {"plain", std::nullopt},
      {"\"open'", std::nullopt},
      {"\"a\"b\"", std::nullopt},
      {"\"line\nfeed\"", std::nullopt},
      {"`a`b`", std::nullopt},
      {R"("\'")", std::nullopt},  // the other quote may not be escaped
      {R"('\"')", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\xg0")", std::nullopt},
      {R"("\400")", std::nullopt},  // past one byte
      {R"("\18")", std::nullopt},
      {R"("\ud800")", std::nullopt},
      {R"("\U00110000")", std::nullopt},
      {"''", std::nullopt},
      {"'ab'", std::nullopt},
      {"'''", std::nullopt},
      {"|x|", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unquote(c.literal), c.value) << c.literal;
    // None of the accepted literals holds a raw invalid byte, so Replace must change nothing. That
    // includes "\xff": a byte spelled as an escape is kept in both modes.
    EXPECT_EQ(unquote(c.literal, InvalidBytes::Replace), c.value) << c.literal;
  }
}

TEST(Unquoting, InvalidBytesAreKeptOrReplaced) {
  EXPECT_EQ(unquote("\"a\xFF\xE2\x82z\""), "a\xFF\xE2\x82z");
  // Replacement goes byte by byte: FF, E2 and 82 become three U+FFFD, not one for the cut pair.
  EXPECT_EQ(unquote("\"a\xFF\xE2\x82z\"", InvalidBytes::Replace), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(unquote("'\xFF'"), "\xFF");
  EXPECT_EQ(unquote("'\xFF'", InvalidBytes::Replace), "\xEF\xBF\xBD");
  // Back-quoted text is taken as it is either way.
  EXPECT_EQ(unquote("`\xFF`", InvalidBytes::Replace), "\xFF");
}

TEST(Unquoting, UnquoteCharReportsWhatFollows) {
  struct Case {
    std::string_view s;
    char quote;
    char32_t value;
    bool multibyte;
    std::string_view tail;
  };
  const Case cases[] = {
      {R"(\u00e9rest)", '"', 0xE9, true, "rest"},
      {R"(\xe9')", '\'', 0xE9, false, "'"},
      {R"(\351')", '\'', 0xE9, false, "'"},
      {"\xE2\x82\xAC!", '\'', 0x20AC, true, "!"},
      {"\xE2\x82!", '\'', 0xFFFD, true, "\x82!"},  // one invalid byte
      {"\"", '`', '"', false, ""},                 // a back-quoted literal has no escapes
  };
  for (const auto& c : cases) {
    const auto ch = unquoteChar(c.s, c.quote);
    ASSERT_TRUE(ch) << c.s;
    EXPECT_EQ(ch->value, c.value) << c.s;
    EXPECT_EQ(ch->multibyte, c.multibyte) << c.s;
    EXPECT_EQ(ch->tail, c.tail) << c.s;
  }
  EXPECT_FALSE(unquoteChar("", '"'));
  // The closing quote is not a character of the literal, so it is refused when it comes unescaped.
  EXPECT_FALSE(unquoteChar("\"", '"'));
  EXPECT_FALSE(unquoteChar("'", '\''));
}

TEST(Unquoting, JsonEscapes) {
  struct Case {
    std::string_view escape;  // what follows the backslash
    std::string_view value;
    std::size_t end;  // where reading stops
  };
  const Case cases[] = {
      {"\"x", "\"", 1},
      {"\\", "\\", 1},
      {"/", "/", 1},
      {"b", "\b", 1},
      {"f", "\f", 1},
      {"n", "\n", 1},
      {"r", "\r", 1},
      {"t", "\t", 1},
      {"u0041", "A", 5},
      {"u00e9", "\xC3\xA9", 5},
      {"u20AC", "\xE2\x82\xAC", 5},
      {"ud83d\\ude00!", "\xF0\x9F\x98\x80", 11},
      {"ud83dx", "\xEF\xBF\xBD", 5},        // a lone high half
      {"ud83d\\u0041", "\xEF\xBF\xBD", 5},  // followed by no low half
      {"ude00", "\xEF\xBF\xBD", 5},         // a lone low half
      {"ud83d\\ud83d", "\xEF\xBF\xBD", 5},  // two high halves
  };
  for (const auto& c : cases) {
    std::string out;
    std::size_t pos = 0;
    ASSERT_TRUE(appendJsonEscape(out, c.escape, pos)) << c.escape;
    EXPECT_EQ(out, c.value) << c.escape;
    EXPECT_EQ(pos, c.end) << c.escape;
  }
}

TEST(Unquoting, JsonEscapeErrorsSayWhereTheyWereFound) {
  struct Case {
    std::string_view escape;
    JsonEscapeError error;
    std::size_t pos;
  };
  // A truncated escape leaves the position just past its u: 1 for the first, 7 for the second of a
  // pair. A bad hex digit leaves it one past that digit, so the x at index 3 gives 4. A malformed
  // second escape is an error, not a lone high half.
  const Case cases[] = {
      {"", JsonEscapeError::Unterminated, 0},
      {"a", JsonEscapeError::InvalidEscape, 0},
      {"v", JsonEscapeError::InvalidEscape, 0},
      {"'", JsonEscapeError::InvalidEscape, 0},
      {"u12", JsonEscapeError::TruncatedUnicode, 1},
      {"u12x4", JsonEscapeError::InvalidUnicode, 4},
      {"ud83d\\u12", JsonEscapeError::TruncatedUnicode, 7},
      {"ud83d\\uzzzz", JsonEscapeError::InvalidUnicode, 8},
  };
  for (const auto& c : cases) {
    std::string out;
    std::size_t pos = 0;
    const auto r = appendJsonEscape(out, c.escape, pos);
    ASSERT_FALSE(r) << c.escape;
    EXPECT_EQ(r.error(), c.error) << c.escape;
    EXPECT_EQ(pos, c.pos) << c.escape;
  }
}

}  // namespace
}  // namespace text
