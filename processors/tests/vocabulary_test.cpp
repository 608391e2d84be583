// The everyday vocabulary as entries: how each family treats the span (line
// breaks kept by the line-wise ones, failures naming the line or the byte),
// and what the entries add to their engines (URL: Parse's JSON, the count in
// the status bar, the current time inserted). The engines' own cases, and
// their differential tests against Python, are in transforms/tests.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test_support.h"

namespace processors::test_support {
namespace {

// A line-wise entry converts the text between line breaks and leaves each break as it was, so
// "\r\n" and "\n" may mix in one span. A blank or whitespace-only line passes through the time
// entry unchanged instead of failing. The 13-digit number is read as milliseconds, hence the
// ".123", and a bare date means midnight UTC: 1234483200 is 84690 seconds (23:31:30) before
// 1234567890.
TEST(VocabularyTest, LineWiseEntriesKeepTheLineBreaks) {
  struct Case {
    const char* key;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"case-snake", "fooBar\r\nbazQux\n\nHTTPServer", "foo_bar\r\nbaz_qux\n\nhttp_server"},
      {"case-camel", "foo bar\r\n", "fooBar\r\n"},
      {"case-constant", "a b\rc d", "A_B_C_D"},  // a lone "\r" inside a line only separates
      {"case-title", "the NASA way\n", "The NASA Way\n"},
      {"case-slug", "Crème Brûlée!\r\n", "creme-brulee\r\n"},
      {"time-unix-to-date", "1234567890\r\n\n  \n1234567890123\n",
       "2009-02-13T23:31:30Z\r\n\n  \n2009-02-13T23:31:30.123Z\n"},
      {"time-date-to-unix", "2009-02-13T23:31:30Z\r\n2009-02-13\r\n", "1234567890\r\n1234483200\r\n"},
      {"case-kebab", "", ""},
  };
  // A filter that fails gives "<error: ...>" here, so a broken row shows its message as a mismatch
  // and the later rows still run.
  for (const Case& c : cases) EXPECT_EQ(filtered(c.key, c.in), c.out) << c.key << " on " << c.in;
}

// Line-wise entries count lines from 1, while the others count bytes from 0: in "a%2" the "%" is
// byte 1. For a JSON string the opening quote counts too, which puts the backslash of "a\qb" at
// byte 2.
TEST(VocabularyTest, FailuresNameTheLineOrTheByte) {
  struct Case {
    const char* key;
    const char* in;
    const char* message;
  };
  const Case cases[] = {
      {"time-unix-to-date", "1\n2\nsoon\n", "line 3: not a number of seconds since 1970: \"soon\""},
      {"time-date-to-unix", "2009-02-13\r\nFebruary 30th\r\n", "line 2: not a date: \"February 30th\""},
      {"url-decode", "a%2", "\"%\" without two hex digits at byte 1: \"%2\""},
      {"url-decode", "%C3%28", "the decoded text is not UTF-8 at byte 0: \"%C3\""},
      {"hex-decode", "61 zz", "not a hex digit at byte 3: \"z\""},
      {"base64url-decode", "aGk+",
       "\"+\" of the standard base64 alphabet at byte 3; URL-safe base64 uses \"-\" and \"_\""},
      {"json-unescape-string", "\"a\\qb\"", "a bad escape at byte 2: \"\\q\""},
      {"url-parse", "hello", "not a URL: \"hello\" has no scheme and is not a path with a query"},
      {"url-parse", "http://host:99999/", "not a URL: bad port \"99999\""},
  };
  for (const Case& c : cases) {
    auto r = runFilter(c.key, c.in);
    // Reading error() from a result that holds a value is undefined, so an unexpected success has
    // to end the test here.
    ASSERT_FALSE(r.has_value()) << c.key << " on " << c.in;
    EXPECT_EQ(r.error().message, c.message) << c.key;
  }
}

// The query is a list of pairs, not an object, so the repeated "q" survives and the order is kept.
// A name without "=" gets an empty value, the host is lowercased, and the trailing newline of the
// span is carried over.
TEST(VocabularyTest, UrlParseWritesEveryPart) {
  EXPECT_EQ(filtered("url-parse", "https://ada:pw@Example.com:8080/docs?q=a+b&q=%C3%A9&flag#top\n"),
            "{\n"
            "  \"scheme\": \"https\",\n"
            "  \"user\": \"ada\",\n"
            "  \"password\": \"pw\",\n"
            "  \"host\": \"example.com\",\n"
            "  \"port\": 8080,\n"
            "  \"path\": \"/docs\",\n"
            "  \"query\": [\n"
            "    [\"q\", \"a b\"],\n"
            "    [\"q\", \"\xC3\xA9\"],\n"
            "    [\"flag\", \"\"]\n"
            "  ],\n"
            "  \"fragment\": \"top\"\n"
            "}\n");
  // Without a scheme the text is still accepted as a path with a query. Missing parts are written
  // as null, not left out, and the decoded quotes are escaped again for JSON.
  EXPECT_EQ(filtered("url-parse", "/search?q=%22x%22"),
            "{\n  \"scheme\": null,\n  \"user\": null,\n  \"password\": null,\n  \"host\": null,\n"
            "  \"port\": null,\n  \"path\": \"/search\",\n  \"query\": [\n    [\"q\", \"\\\"x\\\"\"]\n  ],\n"
            "  \"fragment\": null\n}");
}

// These entries take the span as one piece, so a line break is data: "hi\n" in hex ends in 0a.
TEST(VocabularyTest, WholeSpanEntries) {
  struct Case {
    const char* key;
    const char* in;
    const char* out;
  };
  // Less obvious rows: "&notit;" matches the shorter entity "&not" and leaves "it;", and "&#128;"
  // gives the euro sign as HTML prescribes. JSON unescaping ignores blanks around the literal and
  // joins a surrogate pair into one character. URL-safe base64 is written without padding but read
  // with it.
  const Case cases[] = {
      {"url-encode", "a b/é", "a%20b%2F%C3%A9"},
      {"html-escape", "<'&'>", "&lt;&#39;&amp;&#39;&gt;"},
      {"html-unescape", "&lt;&notit;&#128;",
       "<\xC2\xAC"
       "it;\xE2\x82\xAC"},
      {"json-escape-string", "a\"\n", "\"a\\\"\\n\""},
      {"json-unescape-string", " \"\\ud83d\\ude00\" \n", "\xF0\x9F\x98\x80"},
      {"hex-encode", "hi\n", "68690a"},
      {"base64url-encode", "\xFB\xFF", "-_8"},
      {"base64url-decode", "-_8=", "\xFB\xFF"},
      {"hash-md5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"hash-sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"hash-sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"hash-sha512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4"
       "423643ce80e"
       "2a9ac94fa54ca49f"},
  };
  for (const Case& c : cases) EXPECT_EQ(filtered(c.key, c.in), c.out) << c.key << " on " << c.in;
}

TEST(VocabularyTest, TextCountReportsAllFour) {
  const TextAnalyzer* count = registered<TextAnalyzer>("text-count");
  // registered() has already recorded the failure when it returns null; stopping here avoids
  // calling through the null pointer.
  ASSERT_NE(count, nullptr);
  // e + combining accent is one character; "\r\n" is one too.
  EXPECT_EQ((*count)(Context{}, "cafe\xCC\x81 au lait\r\n"),
            "Lines 2 \xC2\xB7 Words 3 \xC2\xB7 Characters 13 \xC2\xB7 Bytes 16");
}

// The clock and the zone vary, so just the shape is checked: a numeric offset is required, and "Z"
// would not match. It goes through runFilter because filtered() drops the append flag, which is
// what keeps the selected text in place.
TEST(VocabularyTest, CurrentTimeIsInsertedWithItsOffset) {
  auto r = runFilter("generate-current-time", "kept");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->append);
  EXPECT_TRUE(std::regex_match(r->output, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << r->output;
}

}  // namespace
}  // namespace processors::test_support
