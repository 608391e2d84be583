/*
 * Pins the behaviour of the case styles through fixed inputs and expected results, compared byte
 * for byte. One table drives toCaseStyle through all seven styles, and the tests after it look at
 * single rules that the table shows only indirectly: where words split, what happens to bytes that
 * are not UTF-8, and how one character can map to several. Two of them also use a single
 * CaseStyler for many lines, since it is meant to be reused.
 */
#include "transforms/case_style.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace transforms {
namespace {

// Each line in the seven styles, checked by hand once and pinned: ASCII
// identifiers, acronyms, digits, accents, Greek (with its final sigma),
// the Turkish dotted I, CJK, ligatures and digraphs.
struct Styled {
  // The input; the other fields are the expected results. The rows are filled by position, so a
  // change in the order of the fields must be made in every row as well.
  const char* line;
  const char* camel;
  const char* pascal;
  const char* snake;
  const char* kebab;
  const char* constant;
  const char* title;
  const char* slug;
};

// The columns follow two different ideas of a word. Camel, pascal, snake, kebab and constant split
// at changes of case, but slug does not: "fooBar" is "foo-bar" in kebab and "foobar" as a slug.
// Slug also drops accents, and title keeps separators and existing capitals, so "!!!" survives
// only there. Some results are longer than their input, as "straße" is in "STRASSE", so a mapping
// of one character to one cannot pass.
constexpr Styled kTable[] = {
    // line, camel, pascal, snake, kebab, constant, title, slug
    {"fooBar", "fooBar", "FooBar", "foo_bar", "foo-bar", "FOO_BAR", "FooBar", "foobar"},
    {"FooBar", "fooBar", "FooBar", "foo_bar", "foo-bar", "FOO_BAR", "FooBar", "foobar"},
    {"foo_bar", "fooBar", "FooBar", "foo_bar", "foo-bar", "FOO_BAR", "Foo_Bar", "foo-bar"},
    {"foo-bar", "fooBar", "FooBar", "foo_bar", "foo-bar", "FOO_BAR", "Foo-Bar", "foo-bar"},
    {"FOO_BAR", "fooBar", "FooBar", "foo_bar", "foo-bar", "FOO_BAR", "FOO_BAR", "foo-bar"},
    {"foo bar baz", "fooBarBaz", "FooBarBaz", "foo_bar_baz", "foo-bar-baz", "FOO_BAR_BAZ", "Foo Bar Baz",
     "foo-bar-baz"},
    {"HTTPServer", "httpServer", "HttpServer", "http_server", "http-server", "HTTP_SERVER", "HTTPServer",
     "httpserver"},
    {"parseHTTPResponse", "parseHttpResponse", "ParseHttpResponse", "parse_http_response",
     "parse-http-response", "PARSE_HTTP_RESPONSE", "ParseHTTPResponse", "parsehttpresponse"},
    {"getHTTPResponseCode", "getHttpResponseCode", "GetHttpResponseCode", "get_http_response_code",
     "get-http-response-code", "GET_HTTP_RESPONSE_CODE", "GetHTTPResponseCode", "gethttpresponsecode"},
    {"XMLHttpRequest", "xmlHttpRequest", "XmlHttpRequest", "xml_http_request", "xml-http-request",
     "XML_HTTP_REQUEST", "XMLHttpRequest", "xmlhttprequest"},
    {"v2Api", "v2Api", "V2Api", "v2_api", "v2-api", "V2_API", "V2Api", "v2api"},
    {"md5Sum", "md5Sum", "Md5Sum", "md5_sum", "md5-sum", "MD5_SUM", "Md5Sum", "md5sum"},
    {"MD5Sum", "md5Sum", "Md5Sum", "md5_sum", "md5-sum", "MD5_SUM", "MD5Sum", "md5sum"},
    {"iPhone", "iPhone", "IPhone", "i_phone", "i-phone", "I_PHONE", "IPhone", "iphone"},
    {"sha256Hash", "sha256Hash", "Sha256Hash", "sha256_hash", "sha256-hash", "SHA256_HASH", "Sha256Hash",
     "sha256hash"},
    {"2fa code", "2faCode", "2faCode", "2fa_code", "2fa-code", "2FA_CODE", "2fa Code", "2fa-code"},
    {"user_id", "userId", "UserId", "user_id", "user-id", "USER_ID", "User_Id", "user-id"},
    {"  leading and trailing  ", "leadingAndTrailing", "LeadingAndTrailing", "leading_and_trailing",
     "leading-and-trailing", "LEADING_AND_TRAILING", "  Leading And Trailing  ", "leading-and-trailing"},
    {"hello, world!", "helloWorld", "HelloWorld", "hello_world", "hello-world", "HELLO_WORLD",
     "Hello, World!", "hello-world"},
    {"already_snake_case", "alreadySnakeCase", "AlreadySnakeCase", "already_snake_case", "already-snake-case",
     "ALREADY_SNAKE_CASE", "Already_Snake_Case", "already-snake-case"},
    {"kebab-case-here", "kebabCaseHere", "KebabCaseHere", "kebab_case_here", "kebab-case-here",
     "KEBAB_CASE_HERE", "Kebab-Case-Here", "kebab-case-here"},
    {"CONSTANT_VALUE", "constantValue", "ConstantValue", "constant_value", "constant-value", "CONSTANT_VALUE",
     "CONSTANT_VALUE", "constant-value"},
    {"The Quick Brown Fox", "theQuickBrownFox", "TheQuickBrownFox", "the_quick_brown_fox",
     "the-quick-brown-fox", "THE_QUICK_BROWN_FOX", "The Quick Brown Fox", "the-quick-brown-fox"},
    {"the NASA way", "theNasaWay", "TheNasaWay", "the_nasa_way", "the-nasa-way", "THE_NASA_WAY",
     "The NASA Way", "the-nasa-way"},
    {"Crème Brûlée!", "crèmeBrûlée", "CrèmeBrûlée", "crème_brûlée", "crème-brûlée", "CRÈME_BRÛLÉE",
     "Crème Brûlée!", "creme-brulee"},
    {"naïve café", "naïveCafé", "NaïveCafé", "naïve_café", "naïve-café", "NAÏVE_CAFÉ", "Naïve Café",
     "naive-cafe"},
    {"Ärger über Öl", "ärgerÜberÖl", "ÄrgerÜberÖl", "ärger_über_öl", "ärger-über-öl", "ÄRGER_ÜBER_ÖL",
     "Ärger Über Öl", "arger-uber-ol"},
    {"straße", "straße", "Straße", "straße", "straße", "STRASSE", "Straße", "straße"},
    {"ΟΔΟΣ ΜΕΓΑΛΟΣ", "οδοςΜεγαλος", "ΟδοςΜεγαλος", "οδος_μεγαλος", "οδος-μεγαλος", "ΟΔΟΣ_ΜΕΓΑΛΟΣ",
     "ΟΔΟΣ ΜΕΓΑΛΟΣ", "οδος-μεγαλος"},
    {"ελληνικά κείμενα", "ελληνικάΚείμενα", "ΕλληνικάΚείμενα", "ελληνικά_κείμενα", "ελληνικά-κείμενα",
     "ΕΛΛΗΝΙΚΆ_ΚΕΊΜΕΝΑ", "Ελληνικά Κείμενα", "ελληνικα-κειμενα"},
    {"İstanbul", "i̇stanbul", "İstanbul", "i̇stanbul", "i̇stanbul", "İSTANBUL", "İstanbul", "istanbul"},
    {"DİYARBAKIR", "di̇yarbakir", "Di̇yarbakir", "di̇yarbakir", "di̇yarbakir", "DİYARBAKIR", "DİYARBAKIR",
     "diyarbakir"},
    {"东京 tower", "东京Tower", "东京Tower", "东京_tower", "东京-tower", "东京_TOWER", "东京 Tower",
     "东京-tower"},
    {"東京タワーTokyo", "東京タワーtokyo", "東京タワーtokyo", "東京タワーtokyo", "東京タワーtokyo",
     "東京タワーTOKYO", "東京タワーTokyo", "東京タワーtokyo"},
    {"ﬁle name", "ﬁleName", "FileName", "ﬁle_name", "ﬁle-name", "FILE_NAME", "File Name", "file-name"},
    {"ǆemal", "ǆemal", "ǅemal", "ǆemal", "ǆemal", "ǄEMAL", "ǅemal", "dzemal"},
    {"snake__double", "snakeDouble", "SnakeDouble", "snake_double", "snake-double", "SNAKE_DOUBLE",
     "Snake__Double", "snake-double"},
    {"a", "a", "A", "a", "a", "A", "A", "a"},
    {"A", "a", "A", "a", "a", "A", "A", "a"},
    {"ABC", "abc", "Abc", "abc", "abc", "ABC", "ABC", "abc"},
    {"ABCDef", "abcDef", "AbcDef", "abc_def", "abc-def", "ABC_DEF", "ABCDef", "abcdef"},
    {"abc123def", "abc123def", "Abc123def", "abc123def", "abc123def", "ABC123DEF", "Abc123def", "abc123def"},
    {"Version10Beta", "version10Beta", "Version10Beta", "version10_beta", "version10-beta", "VERSION10_BETA",
     "Version10Beta", "version10beta"},
    {"--dashes--", "dashes", "Dashes", "dashes", "dashes", "DASHES", "--Dashes--", "dashes"},
    {"x", "x", "X", "x", "x", "X", "X", "x"},
    {"", "", "", "", "", "", "", ""},
    {"!!!", "", "", "", "", "", "!!!", ""},
};

// The trace names the row in a failure message, and EXPECT_EQ carries on after a failure, so one
// run shows every style and row that differs.
TEST(CaseStyleTest, PinnedTable) {
  for (const Styled& row : kTable) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(toCaseStyle(row.line, CaseStyle::camel), row.camel);
    EXPECT_EQ(toCaseStyle(row.line, CaseStyle::pascal), row.pascal);
    EXPECT_EQ(toCaseStyle(row.line, CaseStyle::snake), row.snake);
    EXPECT_EQ(toCaseStyle(row.line, CaseStyle::kebab), row.kebab);
    EXPECT_EQ(toCaseStyle(row.line, CaseStyle::constant), row.constant);
    EXPECT_EQ(toCaseStyle(row.line, CaseStyle::title), row.title);
    EXPECT_EQ(toCaseStyle(row.line, CaseStyle::slug), row.slug);
  }
}

// Tests the split by itself, before any change of case or joining, so a failure here points at the
// word boundaries.
TEST(CaseStyleTest, WordsFollowTheSplitRule) {
  struct Case {
    const char* line;
    std::vector<std::string_view> words;
  };
  // In "HTTPServer" the last capital of the run starts the new word because a small letter
  // follows. A digit belongs to the word before it, and a capital after it starts a new one, but a
  // small letter does not: "a1B2c3" is "a1" and "B2c3". Some literals are written in two pieces
  // because a hex escape takes in every hex digit after it; "\xA9" directly before "Bar" would
  // swallow the "Ba".
  const Case cases[] = {
      {"fooBar", {"foo", "Bar"}},
      {"v2Api", {"v2", "Api"}},
      {"HTTPServer", {"HTTP", "Server"}},
      {"md5Sum", {"md5", "Sum"}},
      {"ABC", {"ABC"}},
      {"a1B2c3", {"a1", "B2c3"}},
      // A combining mark stays with its letter and does not hide the case
      // change after it: e + U+0301 then a capital.
      {"caf\xC3\xA9"
       "Bar",
       {"caf\xC3\xA9", "Bar"}},
      {"cafe\xCC\x81"
       "Bar",
       {"cafe\xCC\x81", "Bar"}},
      {"  x\ty  ", {"x", "y"}},
      // Bytes that are not UTF-8 separate words.
      {"ab\xFF"
       "cd",
       {"ab", "cd"}},
      {"", {}},
  };
  // One styler for all cases, so words left over from the line before would show up in the next
  // result, above all in the last case, which expects none. The style given here has no part in
  // the expected words.
  CaseStyler styler(CaseStyle::snake);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(styler.words(c.line), c.words);
  }
}

// The same stray byte is treated in two ways. Title copies it and starts a new word after it, so
// "cd" becomes "Cd"; snake counts it as a separator and writes "_" in its place.
TEST(CaseStyleTest, TitleKeepsBytesThatAreNotUtf8) {
  EXPECT_EQ(toCaseStyle("ab\xFF"
                        "cd e",
                        CaseStyle::title),
            "Ab\xFF"
            "Cd E");
  EXPECT_EQ(toCaseStyle("ab\xFF"
                        "cd",
                        CaseStyle::snake),
            "ab_cd");
}

TEST(CaseStyleTest, OneStylerServesManyLines) {
  // The scratch room of one line must not leak into the next.
  CaseStyler styler(CaseStyle::kebab);
  // Collects the results of all lines, so the test also requires that append adds to the string
  // and leaves what is already there.
  std::string out;
  // The order matters: a long line with several words comes before a very short one and an empty
  // one, where remains of it would be visible.
  for (const char* line : {"parseHTTPResponse", "x", "", "Crème Brûlée"}) {
    styler.append(out, line);
    out += '|';
  }
  // The two bars in a row are the empty line, which must add nothing at all.
  EXPECT_EQ(out, "parse-http-response|x||crème-brûlée|");
}

// Tests the mappings without any splitting into words. Full means that a character may become
// several, and that the small sigma depends on its place in the word.
TEST(CaseStyleTest, FullCaseMapping) {
  struct Case {
    const char* in;
    const char* upper;
    const char* lower;
  };
  const Case cases[] = {
      {"stra\xC3\x9F"
       "e",
       "STRASSE",
       "stra\xC3\x9F"
       "e"},
      {"\xEF\xAC\x81", "FI", "\xEF\xAC\x81"},                     // the fi ligature
      {"\xC4\xB0", "\xC4\xB0", "i\xCC\x87"},                      // the dotted capital I
      {"\xCE\x9F\xCE\xA3 \xCE\xA3", "\xCE\x9F\xCE\xA3 \xCE\xA3",  // a lone sigma is no word end
       "\xCE\xBF\xCF\x82 \xCF\x83"},
      {"a\xFF"
       "B",
       "A\xFF"
       "B",
       "a\xFF"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Both functions append, so each case needs fresh strings.
    std::string upper;
    appendFullUpper(upper, c.in);
    EXPECT_EQ(upper, c.upper);
    std::string lower;
    appendFullLower(lower, c.in);
    EXPECT_EQ(lower, c.lower);
  }
}

}  // namespace
}  // namespace transforms
