// JSON: Query… (jq/query.h): results as jq writes them, jq's messages, and
// runs that never end stopped by cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_support.h"

namespace processors::test_support {
namespace {

struct Row {
  const char* filter;
  const char* input;
  const char* output;
};

const Row kRows[] = {
    {".", "{\"a\":[1,{\"b\":null}]}", "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}"},
    {".a", "{\"a\":1}\n", "1\n"},
    {".[]", "[1,\"x\",[]]", "1\n\"x\"\n[]"},
    {".a", "{\"a\":1} {\"a\":2}\n", "1\n2\n"},  // every value of the text
    {"empty", "1", ""},
    {"{b: .a, c: (.a + 1)}", "{\"a\":1}", "{\n  \"b\": 1,\n  \"c\": 2\n}"},
    {"[.[] | select(. > 1)] | length", "[1,2,3]", "2"},
    {"\"é\\u00e9\"", "null", "\"éé\""},
    {".a", "[1]", "<error: jq: error: Cannot index array with string \"a\">"},
    {".", "{\"a\":", "<error: jq: error: parse error: Unfinished JSON term at EOF at line 1, column 5>"},
    {"error(\"custom\")", "1", "<error: jq: error: custom>"},
};

TEST(JsonQuery, Table) {
  for (const Row& r : kRows) EXPECT_EQ(answered("json-query", r.filter, r.input), r.output) << r.filter;
}

TEST(JsonQuery, AFilterThatDoesNotCompileFailsAtThePrompt) {
  const std::string out = answered("json-query", ".a |||", "1");
  EXPECT_TRUE(out.starts_with("<prompt error: jq: error: syntax error")) << out;
  EXPECT_NE(out.find("compile error"), std::string::npos) << out;
  EXPECT_TRUE(answered("json-query", "nosuchfunction(1)", "1")
                  .starts_with("<prompt error: jq: error: nosuchfunction/1 is not defined"));
}

// A filter that never ends, with or without output, stops when the flag is
// raised while it runs: the run returns at all only because the helper was
// killed.
TEST(JsonQuery, CancellationStopsAFilterThatNeverEnds) {
  for (const char* filter : {"last(repeat(1))", "def f: f; f", "repeat(1)"}) {
    Context ctx;
    auto prepared = prepare("json-query", filter, ctx);
    ASSERT_TRUE(prepared) << filter;
    std::jthread canceller([&] {
      // The delay is the point: the filter is under way when the flag rises.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ctx.cancel();
    });
    auto r = (*prepared)(ctx, "null");
    canceller.join();
    ASSERT_FALSE(r) << filter;
    EXPECT_TRUE(r.error().cancelled) << filter << ": " << r.error().message;
  }
}

}  // namespace
}  // namespace processors::test_support
