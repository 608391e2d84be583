/*
 * Checks the bridge's own JSON reader, parseJson, and writer, appendJson, mostly by using the Json
 * library as the reference: the same text must parse to an equal value, and the same value must be
 * written as the library's dump writes it. Where the two are meant to differ, as with lone
 * surrogates or invalid UTF-8, the expected result is spelled out. The remaining tests cover the
 * limits: number range, nesting depth and long strings.
 */
#include "bridge_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace app::bridge {
namespace {

// appendJson adds to the string it is given, so each call starts from an empty one.
std::string write(const Json& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

TEST(BridgeJson, ReadsWhatTheLibraryReads) {
  // The third document holds the largest signed, largest unsigned and smallest signed 64-bit
  // integers. With the repeated key "dup", the reader has to settle on the same value as the
  // library.
  const char* documents[] = {
      R"({"kind":"call","id":7,"method":"ProcessText","args":[{"action":"sort-lines-asc","input":[{"text":"b\na","pos":0,"len":3,"append":false}]}]})",
      R"({"kind":"emit","name":"prompt-response","data":["an answer"]})",
      R"( [ 1 , -2 , 0 , 9223372036854775807 , 18446744073709551615 , -9223372036854775808 ] )",
      R"([1.5, -0.25, 1e3, 2E-2, 0.0, -0, 1e300])",
      R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d", "\ud83d\ude00", "é中😀", ""])",
      R"({"a":{"b":{"c":[[],{},null,true,false]}}})",
      R"({"dup":1,"dup":2})",
  };
  for (const char* text : documents) {
    auto ours = parseJson(text);
    ASSERT_TRUE(ours.has_value()) << text << ": " << ours.error().message;
    EXPECT_EQ(*ours, Json::parse(text)) << text;
  }
}

TEST(BridgeJson, NumbersBelowTheSmallestDoubleReadAsZero) {
  // Found by fuzzing: these were "number out of range", though the library
  // (like JSON.parse) reads them as zero. Overflow still fails.
  const char* documents[] = {
      "[2E-1616]", "[-1e-400]", "[0.0000000001e-320]", "[123.456e-330]", "[1e-99999999999999999999999]",
  };
  for (const char* text : documents) {
    auto ours = parseJson(text);
    ASSERT_TRUE(ours.has_value()) << text << ": " << ours.error().message;
    EXPECT_EQ(*ours, Json::parse(text)) << text;
    EXPECT_EQ((*ours)[0].get<double>(), 0.0) << text;
  }
  // Equality cannot tell -0.0 from 0.0, so the sign of the underflowed number is checked by its
  // sign bit.
  EXPECT_TRUE(std::signbit((*parseJson("[-1e-400]"))[0].get<double>()));
  // The range depends on the whole value, not on the exponent as written: 100000e304 and 0.001e312
  // are both 1e309, above the largest double of about 1.8e308.
  for (const char* text : {"[1e400]", "[100000e304]", "[0.001e312]", "[1e99999999999999999999999]"}) {
    EXPECT_FALSE(parseJson(text).has_value()) << text;
  }
  EXPECT_EQ((*parseJson("[4e-320]"))[0].get<double>(), 4e-320);  // a subnormal keeps its value
}

TEST(BridgeJson, RejectsMalformedMessagesWithAMessage) {
  // In "a\nb" the C++ escape puts a real line break inside the JSON string, where only the escaped
  // form is allowed. "[1] 2" is a complete value followed by more text, which must fail too.
  const char* documents[] = {
      "",
      "{",
      "[1,]",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{'a':1}",
      "[01]",
      "[1.]",
      "[.5]",
      "[1e]",
      "[-]",
      "tru",
      "nul",
      "\"open",
      "\"\\x\"",
      "\"\\u12\"",
      "[1] 2",
      "\"a\nb\"",
      "{\"a\":1 \"b\":2}",
      "[+1]",
      "[1e400]",
      "NaN",
      "[Infinity]",
  };
  for (const char* text : documents) {
    auto parsed = parseJson(text);
    EXPECT_FALSE(parsed.has_value()) << text;
    if (!parsed) {
      EXPECT_FALSE(parsed.error().message.empty());
    }
  }
}

TEST(BridgeJson, LoneSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(*parseJson(R"(["\ud800", "\udc00x", "\ud800\u0041"])"),
            Json::parse(R"(["\ufffd","\ufffdx","\ufffdA"])"));
}

TEST(BridgeJson, NestingIsLimitedInsteadOfExhaustingTheStack) {
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parseJson(deepest).has_value());
  const std::string tooDeep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  auto parsed = parseJson(tooDeep);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_NE(parsed.error().message.find("nested too deeply"), std::string::npos);
  // A million unclosed brackets would be invalid anyway; the point is that the reader returns an
  // error and does not recurse until the stack runs out.
  EXPECT_FALSE(parseJson(std::string(1'000'000, '[')).has_value());
}

TEST(BridgeJson, WritesWhatTheLibraryWrites) {
  const char* documents[] = {
      R"({"output":[{"text":"A\nB","pos":0,"len":3,"append":false}]})",
      R"({"message":"Error running filter: \"x\" \\ y","error":true})",
      R"(["\u0000\u0001\u001f\u007f", "tab\there", "\b\f\r", "é中😀", "/", "\u2028"])",
      R"([-9223372036854775808, 18446744073709551615, 0, null, true])",
      R"({"nested":{"empty":{},"list":[]}})",
  };
  for (const char* text : documents) {
    const Json value = Json::parse(text);
    EXPECT_EQ(write(value), value.dump()) << text;
  }
  const Json floats = Json::parse("[1.5, -0.25, 1e300, 0.1, 3.0]");
  // Compared after reading back, because a double can be written in more than one way, such as
  // 1e300 and 1e+300.
  EXPECT_EQ(Json::parse(write(floats)), floats);
  // Found by fuzzing: -0.0 was written "-0", which reads back as the
  // integer 0, so the sign was lost on the way round.
  const Json whole = Json::parse("[-0.0, 3.0, 100.0, -5e20]");
  EXPECT_EQ(write(whole), whole.dump());
  const auto again = parseJson(write(whole));
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(std::signbit((*again)[0].get<double>()));
}

TEST(BridgeJson, InvalidUtf8IsReplacedWhenWriting) {
  struct Case {
    std::string in;
    std::string out;
  };
  // One replacement character (EF BF BD) is expected for each bad byte, so the four bytes of the
  // sequence above U+10FFFF become four. "a\xff" and "b" are separate literals because b is a hex
  // digit and would otherwise join the escape.
  const Case cases[] = {
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},                                                  // truncated sequence
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // encoded surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
      {"ok \xE2\x82\xAC", "\"ok \xE2\x82\xAC\""},
  };
  for (const auto& c : cases) {
    const std::string written = write(Json(c.in));
    EXPECT_EQ(written, c.out);
    // With exceptions turned off, the library returns a discarded value for bad input, so a
    // failure is reported and the loop goes on.
    EXPECT_FALSE(Json::parse(written, nullptr, false).is_discarded());
  }
}

TEST(BridgeJson, LargeStringsSurviveARoundTrip) {
  std::string text;
  // This makes about 4.5 MB in which every line has quotes, a tab, a backslash, a line break and
  // multi-byte characters, so escaping and plain runs alternate throughout.
  for (int i = 0; i < 200'000; ++i) text += "line \"" + std::to_string(i) + "\" é\t\\ 中\n";
  Json message = {{"kind", "call"}, {"id", 1}, {"args", Json::array({text})}};
  auto parsed = parseJson(write(message));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)["args"][0].get_ref<const std::string&>(), text);
}

}  // namespace
}  // namespace app::bridge
