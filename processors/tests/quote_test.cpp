/*
 * Pins the literal syntax that quote writes and unquote reads, including what unquote refuses. The
 * tables run the registered processors by key, while the inverse test calls quoteText and
 * unquoteText directly and checks that each sample comes back byte for byte.
 */
#include <gtest/gtest.h>

#include "processors/processors.h"
#include "test_support.h"

namespace processors {
namespace {

using test_support::filtered;

TEST(Quote, EscapesByCharacterClass) {
  struct Case {
    std::string_view input;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"one\ntwo\n", R"("one\ntwo\n")"},
      {"say \"hi\" \\o/", R"("say \"hi\" \\o/")"},
      {"\a\b\f\r\t\v", R"("\a\b\f\r\t\v")"},
      {std::string_view("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"\u00a0\u00ad\u200b\u2028", R"("\u00a0\u00ad\u200b\u2028")"},
      {"é😀", "\"é😀\""},
      {"\U000E0001", R"("\U000e0001")"},  // a format character beyond the first plane
      {"a\xff\xc3", R"("a\xff\xc3")"},
  };
  for (const auto& c : cases) EXPECT_EQ(filtered("quote", c.input), c.quoted) << c.input;
}

TEST(Unquote, AcceptsExactlyOneLiteral) {
  struct Case {
    std::string_view input;
    std::string_view value;
  };
  // White space around the literal is dropped except for one final line break. Each quote may be
  // escaped only inside its own kind of literal, and \400 fails because octal 400 is 256, more
  // than a byte holds. Backquoted text keeps its backslashes but loses carriage returns.
  const Case cases[] = {
      {"\"a\\tb\"\n", "a\tb\n"},
      {"  \"a\"  \n\n", "a\n"},
      {"\"a\"", "a"},
      {R"("\x41\101\u00e9\U0001F600\'")", "<error: invalid syntax>"},
      {R"("\x41\101\u00e9\U0001F600\"")", "AAé😀\""},
      {"`a\r\nb`", "a\nb"},
      {"`\\n`", "\\n"},
      {"'x'", "x"},
      {"'\\''", "'"},
      {"'é'", "é"},
      {"'\\x41'", "A"},
      {"'ab'", "<error: invalid syntax>"},
      {"''", "<error: invalid syntax>"},
      {"'\\\"'", "<error: invalid syntax>"},
      {"\"a\" \"b\"", "<error: invalid syntax>"},
      {"\"a\nb\"", "<error: invalid syntax>"},
      {"\"\\400\"", "<error: invalid syntax>"},
      {"\"\\ud800\"", "<error: invalid syntax>"},
      {"\"\\U00110000\"", "<error: invalid syntax>"},
      {"\"\\q\"", "<error: invalid syntax>"},
      {"\"\\x4\"", "<error: invalid syntax>"},
      {"\"abc", "<error: invalid syntax>"},
      {"abc", "<error: invalid syntax>"},
      {"", "<error: invalid syntax>"},
  };
  for (const auto& c : cases) EXPECT_EQ(filtered("unquote", c.input), c.value) << c.input;
}

TEST(Unquote, InvertsQuoteForAnyBytes) {
  const std::string samples[] = {"",
                                 "plain",
                                 "tab\tline\nend\n",
                                 "\x01\x7f\xff\xfe",
                                 "\u2028\U0001F600é",
                                 std::string("nul\0inside", 10)};
  for (const auto& s : samples) {
    auto back = unquoteText(quoteText(s));
    ASSERT_TRUE(back) << s;
    EXPECT_EQ(*back, s);
  }
}

}  // namespace
}  // namespace processors
