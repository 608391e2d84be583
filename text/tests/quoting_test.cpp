/*
 * Checks how text and single characters are written as quoted literals. One table runs each input
 * through four styles, so a change to one style shows against the others; the rest cover
 * appending, character literals and the test for back quotes. The round trip hands the output to
 * unquote, so it depends on both halves agreeing on the escapes.
 */
#include "text/quoting.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/unquoting.h"

namespace text {
namespace {

// One input written in every style, so the styles' differences stand side
// by side.
TEST(Quoting, EachStyleEscapesByItsRules) {
  struct Case {
    std::string_view in;
    std::string_view literal;
    std::string_view asciiLiteral;
    std::string_view json;
    std::string_view message;
  };
  const Case cases[] = {
      {"", R"("")", R"("")", R"("")", R"("")"},
      {"plain 'text'", R"("plain 'text'")", R"("plain 'text'")", R"("plain 'text'")", R"("plain 'text'")"},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
      {"\a\v", R"("\a\v")", R"("\a\v")", R"("\u0007\u000b")", R"("\a\v")"},
      {std::string_view("\0\x1f", 2), R"("\x00\x1f")", R"("\x00\x1f")", R"("\u0000\u001f")", R"("\x00\x1f")"},
      {"\x7f", R"("\x7f")", R"("\x7f")", "\"\x7f\"", R"("\x7f")"},
      // Printable past ASCII: é, €, an emoji.
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
       R"("\u00e9\u20ac\U0001f600")", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      // Not printable past ASCII: a C1 control, the no-break space, the line
      // separator, the byte order mark, a private-use character.
      {"\xC2\x85\xC2\xA0\xE2\x80\xA8\xEF\xBB\xBF\xF3\xB0\x80\x80", R"("\u0085\u00a0\u2028\ufeff\U000f0000")",
       R"("\u0085\u00a0\u2028\ufeff\U000f0000")",
       "\"\xC2\x85\xC2\xA0\xE2\x80\xA8\xEF\xBB\xBF\xF3\xB0\x80\x80\"",
       "\"\xC2\x85\xC2\xA0\xE2\x80\xA8\xEF\xBB\xBF\xF3\xB0\x80\x80\""},
      // Bytes that are not UTF-8: a stray one, a cut sequence before a letter.
      {"a\xFF"
       "b\xE2\x82z",
       R"("a\xffb\xe2\x82z")", R"("a\xffb\xe2\x82z")",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBDz\"",
       R"("a\xffb\xe2\x82z")"},
      // Overlong and surrogate forms: invalid, except to the loose rule of
      // the Message style.
      {"\xC0\x80\xED\xA0\x80", R"("\xc0\x80\xed\xa0\x80")", R"("\xc0\x80\xed\xa0\x80")",
       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "\"\xC0\x80\xED\xA0\x80\""},
  };
  for (const auto& c : cases) {
    // With no style given, the result must be that of Literal. PrintToString keeps NUL and invalid
    // bytes readable in a failure message.
    EXPECT_EQ(quoted(c.in), c.literal) << testing::PrintToString(c.in);
    EXPECT_EQ(quoted(c.in, QuoteStyle::AsciiLiteral), c.asciiLiteral) << testing::PrintToString(c.in);
    EXPECT_EQ(quoted(c.in, QuoteStyle::Json), c.json) << testing::PrintToString(c.in);
    EXPECT_EQ(quoted(c.in, QuoteStyle::Message), c.message) << testing::PrintToString(c.in);
  }
}

TEST(Quoting, AppendsAfterWhatIsThere) {
  std::string out = "x=";
  appendQuoted(out, "a\nb", QuoteStyle::Json);
  EXPECT_EQ(out, R"(x="a\nb")");
}

// Invalid bytes survive because these two styles write each as a \x escape, which unquote reads as
// exactly one byte. Json could not pass with the last input, since it replaces them.
TEST(Quoting, LiteralsReadBackByteForByte) {
  using namespace std::string_view_literals;
  // The sv suffix carries the length, so the text after the embedded NUL is part of the input.
  const std::string_view inputs[] = {
      ""sv,
      "plain"sv,
      "quote \" backslash \\ tab \t nul \0 del \x7f"sv,
      "\xC3\xA9\xC2\x85\xE2\x80\xA8\xF0\x9F\x98\x80\xF3\xB0\x80\x80"sv,
      "\xFF\xFE\xC0\x80\xED\xA0\x80\xE2\x82"sv,
  };
  for (std::string_view in : inputs) {
    for (QuoteStyle style : {QuoteStyle::Literal, QuoteStyle::AsciiLiteral}) {
      const auto back = unquote(quoted(in, style));
      ASSERT_TRUE(back) << quoted(in, style);
      EXPECT_EQ(*back, in) << quoted(in, style);
    }
  }
}

TEST(Quoting, CharLiterals) {
  struct Case {
    char32_t c;
    bool asciiOnly;
    std::string_view out;
  };
  const Case cases[] = {
      {'a', false, "'a'"},
      {'\'', false, R"('\'')"},
      {'"', false, R"('"')"},
      {'\\', false, R"('\\')"},
      {'\n', false, R"('\n')"},
      {0x01, false, R"('\x01')"},
      {0x7F, false, R"('\x7f')"},
      {0x80, false, R"('\u0080')"},
      {0xA0, false, R"('\u00a0')"},
      {0xAD, false, R"('\u00ad')"},
      {0xE9, false, "'\xC3\xA9'"},
      {0xE9, true, R"('\u00e9')"},
      {0x1F600, true, R"('\U0001f600')"},
      {0xD800, false, "'\xEF\xBF\xBD'"},
      {0x110000, true, R"('\ufffd')"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendQuotedChar(out, c.c, c.asciiOnly);
    EXPECT_EQ(out, c.out) << std::hex << static_cast<unsigned>(c.c);
  }
}

// A back-quoted literal has no escapes, so text qualifies only if it can stand there raw. A tab,
// double quotes and backslashes may; a back quote, a newline, DEL, the byte order mark or an
// invalid byte rules it out.
TEST(Quoting, CanBackquote) {
  struct Case {
    std::string_view s;
    bool can;
  };
  const Case cases[] = {
      {"", true},
      {"a \"quoted\" \\ tab\t \xC3\xA9", true},
      {"back`quote", false},
      {"new\nline", false},
      {"del\x7f", false},
      {"bom\xEF\xBB\xBF", false},
      {"bad\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(canBackquote(c.s), c.can) << c.s;
}

}  // namespace
}  // namespace text
