/*
 * Pins the exact output and error text of the filters that convert JSON, Base64, JWTs and YAML.
 * Most checks are table rows of registry key, input and expected result, where a failing filter is
 * expected as "<error: message>". Two parts need more than a row: compact-json is also compared
 * with json::appendCompact on randomly built values, and the JWT tests assemble their tokens with
 * a helper before running the filter.
 */
#include <gtest/gtest.h>

#include <random>

#include "base64.h"
#include "json/format.h"
#include "processors/processors.h"
#include "test_support.h"

namespace processors::test_support {
namespace {

using Case = FilterCase;

// A value may span lines, so lines are gathered until one is complete. Blank lines ahead of a
// value vanish with it, while blank lines that no value follows come back, as in the row ending in
// three breaks. Once a line breaks the pattern, everything from there on is returned unformatted:
// "[ 2 ]" keeps its spaces after "{} {}". A byte that is not valid UTF-8 passes through.
INSTANTIATE_TEST_SUITE_P(
    CompactJson, FilterTable,
    ::testing::Values(
        Case{"compact-json", "{\n  \"a\": 1,\n  \"b\": [1, 2]\n}\n\n{\"c\":\n  true}\n",
             "{\"a\":1,\"b\":[1,2]}\n{\"c\":true}\n"},
        // Not JSON: every line back, carriage returns at line ends dropped, a final break added.
        Case{"compact-json", "hello world\r\nsecond", "hello world\nsecond\n"},
        // Two values on one line never compact; earlier values still do.
        Case{"compact-json", "[ 1 ]\n{} {}\n[ 2 ]\n", "[1]\n{} {}\n[ 2 ]\n"},
        Case{"compact-json", "{ \"a\" : 1 }\n\n\n", "{\"a\":1}\n\n\n"},
        Case{"compact-json", "\n\n[\n1\n]", "[1]\n"}, Case{"compact-json", "", ""},
        Case{"compact-json", "12\n34\n", "12\n34\n"}, Case{"compact-json", "\"a\xff b\" ", "\"a\xff b\"\n"}),
    filterCaseName);

// Unlike compact-json, each line must be a whole JSON value: an object split after "a": fails, and
// so does a blank line between two objects. One bad line replaces the whole result with the error,
// even though "[1]" before it was fine. Spaces after a value stay, but the carriage return goes.
INSTANTIATE_TEST_SUITE_P(
    FormatJson, FilterTable,
    ::testing::Values(Case{"format-json", "{\"a\":[],\"b\":{\"c\":1}}",
                           "{\n  \"a\": [],\n  \"b\": {\n    \"c\": 1\n  }\n}\n"},
                      Case{"format-json", "[1]\r\n\"x\"  \n", "[\n  1\n]\n\"x\"  \n"},
                      Case{"format-json", "{\"a\":1}\n\n{\"b\":2}", "<error: unexpected end of JSON input>"},
                      Case{"format-json", "{\"a\":\n1}", "<error: unexpected end of JSON input>"},
                      Case{"format-json", "[1]\n[2,]",
                           "<error: invalid character ']' looking for beginning of value>"},
                      Case{"format-json", "", ""}),
    filterCaseName);

// Decoding skips line breaks but insists on padding and the standard alphabet. "aGVsbG8" has seven
// characters, so the error points to byte 4, where the incomplete group of four starts. "_" is
// refused at byte 0, while "/w==" gives the single byte 0xff.
INSTANTIATE_TEST_SUITE_P(
    Base64, FilterTable,
    ::testing::Values(Case{"base64-encode", "hi\n", "aGkK"}, Case{"base64-decode", "aGkK", "hi\n"},
                      Case{"base64-decode", "aGVs\nbG8=\n", "hello"},
                      Case{"base64-decode", "aGVsbG8", "<error: illegal base64 data at input byte 4>"},
                      Case{"base64-decode", "_w==", "<error: illegal base64 data at input byte 0>"},
                      Case{"base64-decode", "/w==", "\xff"}),
    filterCaseName);

// Values spread over many lines, with numbers and strings at line ends and
// CRLF line breaks, compact exactly as the whole text does at once.
TEST(CompactJson, LineByLineEqualsWholeText) {
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  const char* atoms[] = {"0", "-12.5e+3", "true", "null", "\"s \\\" t\"", "{}", "[]"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    int depth = 0;
    bool needValue = true;
    // needValue is true at the start and after "[" or ",", where JSON requires a value. The loop
    // may pass 40 steps, but from then on it opens no bracket and adds no comma, so it supplies a
    // pending value, closes what is open and ends with complete JSON.
    for (int step = 0; step < 40 || depth > 0 || needValue; ++step) {
      const char* ws[] = {"", " ", "\n", "\r\n", "\n\n  "};
      // Whitespace goes in only while the value is unfinished, so line breaks fall inside or
      // before it and never after it.
      if (depth > 0 || needValue) text += ws[rng() % 5];
      if (needValue) {
        if (depth < 6 && step < 40 && rng() % 3 == 0) {
          text += "[";
          ++depth;
        } else {
          text += atoms[rng() % 7];
          needValue = false;
        }
      } else if (depth > 0 && (step >= 40 || rng() % 2 == 0)) {
        // From step 40 on this branch is taken whenever a bracket is open and no value is due,
        // which closes one level per step.
        text += "]";
        --depth;
      } else if (depth > 0) {
        text += ",";
        needValue = true;
      } else {
        // The single top-level value is complete; another token would make the text more than one
        // value.
        break;
      }
    }
    std::string whole;
    // Stops the test if the generated text is rejected, since the comparison below would then mean
    // nothing.
    ASSERT_TRUE(json::appendCompact(whole, text)) << text;
    // The line-based form ends the value with a line break that the whole-text form lacks.
    EXPECT_EQ(compactJsonLines(text), whole + "\n") << text;
  }
}

// Joins the three parts of a JWT with dots. Header and payload are encoded, but the signature goes
// in as given, so a test can leave it empty.
std::string token(std::string_view header, std::string_view payload, std::string_view signature = "sig") {
  auto url = [](std::string_view s) {
    // JWTs use the URL-safe alphabet without padding, so the standard encoding is adapted: "{}"
    // becomes "e30=" and then "e30".
    std::string b = base64::encode(s);
    while (!b.empty() && b.back() == '=') b.pop_back();
    for (char& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return b;
  };
  return url(header) + "." + url(payload) + "." + std::string(signature);
}

TEST(JwtDecode, HeaderAndPayloadIndented) {
  EXPECT_EQ(filtered("jwt-decode", token(R"({"alg":"HS256"})", R"({"sub":"1","n":[1]})")),
            "{\n  \"alg\": \"HS256\"\n}\n{\n  \"sub\": \"1\",\n  \"n\": [\n    1\n  ]\n}");
  // An empty signature is fine; the signature is never looked at.
  EXPECT_EQ(filtered("jwt-decode", token("{}", "[]", "")), "{}\n[]");
  // A part that is not JSON comes out empty.
  EXPECT_EQ(filtered("jwt-decode", token("{}", "plain text")), "{}\n");
  // A token must have exactly three parts; this one has four and the next has two.
  EXPECT_EQ(filtered("jwt-decode", token("{}", "{}") + ".x"), "<error: invalid JWT format>");
  EXPECT_EQ(filtered("jwt-decode", "abc.def"), "<error: invalid JWT format>");
  // Padding is refused at its own offset, 3, and the leading space in the next token is not
  // trimmed, so it fails at 0.
  EXPECT_EQ(filtered("jwt-decode", "e30=.e30.x"), "<error: illegal base64 data at input byte 3>");
  EXPECT_EQ(filtered("jwt-decode", " e30.e30.x"), "<error: illegal base64 data at input byte 0>");
}

// Keys sort with digit runs compared as numbers, so a2 precedes a10. Numbers turn to exponent form
// from 1e+06 up and below 0.0001. Strings that could be read as another type get double quotes,
// including "yes" and "1:20", and those that clash with YAML syntax get single quotes. Multi-line
// strings become blocks whose marker records the final breaks: "|-" for none, "|" for one, "|+"
// for more.
INSTANTIATE_TEST_SUITE_P(
    JsonToYaml, FilterTable,
    ::testing::Values(
        Case{"convert-json-to-yaml", R"({"b":1,"a10":2,"a2":3})", "a2: 3\na10: 2\nb: 1\n"},
        Case{"convert-json-to-yaml", "[1000000, 1234567, 0.00001, 123456, 0.0001, 1.5, -0]",
             "- 1e+06\n- 1.234567e+06\n- 1e-05\n- 123456\n- 0.0001\n- 1.5\n- -0\n"},
        Case{
            "convert-json-to-yaml",
            R"(["true", "null", "", "12", "1e3", "2001-12-14", "yes", "N", "1:20", "0x1F", ".inf", "~", "plain text"])",
            "- \"true\"\n- \"null\"\n- \"\"\n- \"12\"\n- \"1e3\"\n- \"2001-12-14\"\n- \"yes\"\n- \"N\"\n- "
            "\"1:20\"\n"
            "- \"0x1F\"\n- \".inf\"\n- \"~\"\n- plain text\n"},
        Case{"convert-json-to-yaml", R"({"s":"line1\nline2","t":"end\n","u":"x\n\n"," lead":"\n"})",
             "' lead': |4+\n\ns: |-\n    line1\n    line2\nt: |\n    end\nu: |+\n    x\n\n"},
        Case{"convert-json-to-yaml", R"({"a":{"b":[1,{"c":2,"d":[]},[3,4]]},"e":{}})",
             "a:\n    b:\n        - 1\n        - c: 2\n          d: []\n        - - 3\n          - 4\ne: "
             "{}\n"},
        Case{"convert-json-to-yaml", R"([{"k":{"x":1}},{"k":[1]}])", "- k:\n    x: 1\n- k:\n    - 1\n"},
        Case{
            "convert-json-to-yaml",
            R"(["- a", "a: b", "#c", "a #b", "x:", " sp", "tab\there", "it's", "q\"", "é🙂", "a\u0001", "trail "])",
            "- '- a'\n- 'a: b'\n- '#c'\n- 'a #b'\n- 'x:'\n- ' sp'\n- \"tab\\there\"\n- it's\n- q\"\n- "
            "é🙂\n- \"a\\x01\"\n"
            "- 'trail '\n"},
        Case{"convert-json-to-yaml", R"("a\nb")", "|-\n    a\n    b\n"},
        Case{"convert-json-to-yaml", "{}", "{}\n"}, Case{"convert-json-to-yaml", "null", "null\n"},
        Case{"convert-json-to-yaml", "[true, false]", "- true\n- false\n"},
        Case{"convert-json-to-yaml", R"({"k":"a \nb"})", "k: \"a \\nb\"\n"},
        Case{"convert-json-to-yaml", "{", "<error: unexpected end of JSON input>"}),
    filterCaseName);

// Only the first document is converted, and keys come out sorted. Plain dates become full
// timestamps while quoted ones stay strings. 017 is read as octal 15, but 08 as decimal 8, and
// 1e400, too large for a double, stays a string. In the merge row, use takes x from the anchor
// while its own y: 3 wins over the merged 2. Duplicate keys, non-string keys and NaN are errors.
INSTANTIATE_TEST_SUITE_P(
    YamlToJson, FilterTable,
    ::testing::Values(
        Case{"convert-yaml-to-json", "", "null"}, Case{"convert-yaml-to-json", "# only a comment\n", "null"},
        Case{"convert-yaml-to-json", "b: 1\na: [x, 1.0, 2.5, true, ~]\n",
             "{\n  \"a\": [\n    \"x\",\n    1,\n    2.5,\n    true,\n    null\n  ],\n  \"b\": 1\n}"},
        Case{"convert-yaml-to-json", "s: a < b & c > d\n",
             "{\n  \"s\": \"a \\u003c b \\u0026 c \\u003e d\"\n}"},
        Case{"convert-yaml-to-json",
             "- 2001-12-14\n- '2001-12-14'\n- 2001-12-14t21:59:43.10-05:00\n- 2001-12-14 21:59:43.5\n",
             "[\n  \"2001-12-14T00:00:00Z\",\n  \"2001-12-14\",\n  \"2001-12-14T21:59:43.1-05:00\",\n"
             "  \"2001-12-14T21:59:43.5Z\"\n]"},
        Case{"convert-yaml-to-json", "1: a\n",
             "<error: json: unsupported type: a map whose keys are not all strings>"},
        Case{"convert-yaml-to-json", "x: .nan\n", "<error: json: unsupported value: NaN>"},
        Case{"convert-yaml-to-json",
             "[0x1F, 0o17, 017, 1_000, -9223372036854775808, 18446744073709551615, 1e3, 08, +.5, 1e400]",
             "[\n  31,\n  15,\n  15,\n  1000,\n  -9223372036854775808,\n  18446744073709551615,\n  1000,\n  "
             "8,\n  0.5,\n"
             "  \"1e400\"\n]"},
        Case{"convert-yaml-to-json", "[yes, no, on, 1:20, 0.000001, 0.0000001, 1e21]",
             "[\n  \"yes\",\n  \"no\",\n  \"on\",\n  \"1:20\",\n  0.000001,\n  1e-7,\n  1e+21\n]"},
        Case{"convert-yaml-to-json", "base: &b {x: 1, y: 2}\nuse:\n  <<: *b\n  y: 3\nref: *b\n",
             "{\n  \"base\": {\n    \"x\": 1,\n    \"y\": 2\n  },\n  \"ref\": {\n    \"x\": 1,\n    \"y\": "
             "2\n  },\n"
             "  \"use\": {\n    \"x\": 1,\n    \"y\": 3\n  }\n}"},
        Case{"convert-yaml-to-json", "a: 1\n---\nb: 2\n", "{\n  \"a\": 1\n}"},
        Case{"convert-yaml-to-json", "text: |\n  one\n  two\nq: \"tab\\there\"\nb: !!str 12\nc: !!float 3\n",
             "{\n  \"b\": \"12\",\n  \"c\": 3,\n  \"q\": \"tab\\there\",\n  \"text\": \"one\\ntwo\\n\"\n}"},
        Case{"convert-yaml-to-json", "a: 1\nb: 2\na: 3\n",
             "<error: yaml: unmarshal errors:\n  line 3: mapping key \"a\" already defined at line 1>"},
        Case{"convert-yaml-to-json", "a: *nope\n", "<error: yaml: unknown anchor 'nope' referenced>"},
        Case{"convert-yaml-to-json", "a: b: c\n",
             "<error: yaml: mapping values are not allowed in this context>"},
        Case{"convert-yaml-to-json", "a:\n  - b\n c: d\n",
             "<error: yaml: line 2: did not find expected key>"},
        Case{"convert-yaml-to-json", "key: \"unterminated\n",
             "<error: yaml: line 2: found unexpected end of stream>"}),
    filterCaseName);

}  // namespace
}  // namespace processors::test_support
