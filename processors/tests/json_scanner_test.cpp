/*
 * Checks the JSON scanner through the two functions built on it, appendCompact and appendIndented.
 * Two small helpers turn each outcome into one string, either the output or "<error: ...>", so a
 * test can compare success and failure in the same way. The table of bad texts goes through both
 * forms and must give the same message from each; the later tests cover the layout of good texts,
 * the nesting limit and a long input.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/format.h"

namespace processors::json {
namespace {

std::string compact(std::string_view text) {
  std::string out;
  auto ok = appendCompact(out, text);
  return ok ? out : "<error: " + ok.error().message + ">";
}

// The text starts out holding "keep:" to show that appendIndented adds to what is there. On
// success those 5 characters are cut off again. On failure they must be all that is left, or
// "<dirty>" goes in front of the message and the comparison fails.
std::string indented(std::string_view text) {
  std::string out = "keep:";
  auto ok = appendIndented(out, text);
  return ok ? out.substr(5) : (out == "keep:" ? "" : "<dirty>") + ("<error: " + ok.error().message + ">");
}

// The views point at string literals, which live as long as the program, so copying a case is
// harmless.
struct Case {
  std::string_view input;
  std::string_view message;
};

class SyntaxErrors : public ::testing::TestWithParam<Case> {};

TEST_P(SyntaxErrors, ReportTheFirstBadByte) {
  EXPECT_EQ(compact(GetParam().input), "<error: " + std::string(GetParam().message) + ">");
  // The indented form stands on the same scanner and leaves out untouched.
  EXPECT_EQ(indented(GetParam().input), "<error: " + std::string(GetParam().message) + ">");
}

// Input that ends inside a literal or a number is reported as a space, as in "fals", while an
// unfinished string, array or object gives the unexpected end. "01" fails at the 1 because 0 is
// already a whole number. A bad byte is shown as the character with that number: 0xC3 becomes
// U+00C3, written as the two bytes C3 83, even when it begins a longer UTF-8 sequence.
INSTANTIATE_TEST_SUITE_P(
    Messages, SyntaxErrors,
    ::testing::Values(Case{"", "unexpected end of JSON input"}, Case{"  \n ", "unexpected end of JSON input"},
                      Case{"[1, 2", "unexpected end of JSON input"},
                      Case{"{\"a\":", "unexpected end of JSON input"},
                      Case{"\"abc", "unexpected end of JSON input"},
                      Case{"x", "invalid character 'x' looking for beginning of value"},
                      Case{"[1,]", "invalid character ']' looking for beginning of value"},
                      Case{"{} {}", "invalid character '{' after top-level value"},
                      Case{"1 2", "invalid character '2' after top-level value"},
                      Case{"01", "invalid character '1' after top-level value"},
                      Case{"{\"a\" 1}", "invalid character '1' after object key"},
                      Case{"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
                      Case{"[1 2]", "invalid character '2' after array element"},
                      Case{"{,}", "invalid character ',' looking for beginning of object key string"},
                      Case{"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
                      Case{"\"a\tb\"", "invalid character '\\t' in string literal"},
                      Case{"\"a\nb\"", "invalid character '\\n' in string literal"},
                      Case{"\"\\x\"", "invalid character 'x' in string escape code"},
                      Case{"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
                      Case{"tx", "invalid character 'x' in literal true (expecting 'r')"},
                      Case{"fals", "invalid character ' ' in literal false (expecting 'e')"},
                      Case{"nul", "invalid character ' ' in literal null (expecting 'l')"},
                      Case{"-", "invalid character ' ' in numeric literal"},
                      Case{"-a", "invalid character 'a' in numeric literal"},
                      Case{"1.x", "invalid character 'x' after decimal point in numeric literal"},
                      Case{"1e", "invalid character ' ' in exponent of numeric literal"},
                      Case{"1e+]", "invalid character ']' in exponent of numeric literal"},
                      Case{"'a'", "invalid character '\\'' looking for beginning of value"},
                      Case{"\x01", "invalid character '\\x01' looking for beginning of value"},
                      Case{"\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value"},
                      Case{"\xa0", "invalid character '\\u00a0' looking for beginning of value"},
                      Case{"[\"a\",\n\n\"b\"\n ,]", "invalid character ']' looking for beginning of value"}));

TEST(Compact, RemovesWhiteSpaceOutsideStringsOnly) {
  EXPECT_EQ(compact(" {\n  \"a b\" : [ 1 , 2.5e3 , true,false , null ],\r\n\t\"c\": \"x\\n y\" }  \n"),
            R"({"a b":[1,2.5e3,true,false,null],"c":"x\n y"})");
  EXPECT_EQ(compact("  12  "), "12");
  // Bytes that are not UTF-8 are kept as they are.
  EXPECT_EQ(compact("\"\xff\xfe\""), "\"\xff\xfe\"");
}

// Numbers and escapes keep their spelling, so -0.10E+02 and \/ come out as written. Empty arrays
// and objects stay on one line, even with a space between the brackets.
TEST(Indent, OneMemberPerLineTokensUntouched) {
  EXPECT_EQ(indented(R"({"a":[1,{"b":null},[]],"c":{},"d":"\u00e9\/","e":-0.10E+02})"),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": \"\\u00e9\\/\",\n"
            "  \"e\": -0.10E+02\n"
            "}");
  EXPECT_EQ(indented("[ ]"), "[]");
  EXPECT_EQ(indented("  \"s\""), "\"s\"");
  // White space after the value stays; white space before it goes.
  EXPECT_EQ(indented(" [1] \t "), "[\n  1\n] \t ");
  EXPECT_EQ(indented("7  "), "7  ");
}

TEST(Depth, DeepNestingFailsCleanly) {
  // None of these brackets is closed, so getting the depth error and not the unexpected end shows
  // that scanning stops at the limit.
  const std::string deep(1'000'000, '[');
  EXPECT_EQ(compact(deep), "<error: invalid character '[' exceeded max depth>");
  // Exactly 10,000 levels are still accepted.
  std::string ok(10000, '[');
  ok += std::string(10000, ']');
  EXPECT_EQ(compact(ok), ok);
}

TEST(Scale, LongSingleLineValue) {
  std::string text = "[";
  for (int i = 0; i < 200000; ++i) text += "{\"k\": \"value\", \"n\": 12345},";
  // The last object left a comma behind it, so one more element is needed to make the array valid.
  text += "0]";
  std::string out;
  ASSERT_TRUE(appendCompact(out, text));
  // Each object loses 3 spaces, one after each colon and one after its inner comma: 27 bytes
  // become 24, and the whole shrinks by 600,000.
  EXPECT_EQ(out.size(), text.size() - 3 * 200000);
}

}  // namespace
}  // namespace processors::json
