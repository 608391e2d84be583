// A raised cancellation flag stops every processor with the "cancelled"
// failure, in its whole-text form and in its chunked or streamed one.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "processors/registry.h"
#include "test_support.h"

namespace processors::test_support {
namespace {

struct CancelCase {
  std::string_view key;
  std::string_view input;  // text the processor would accept: only the flag stops it
  std::string answer = {};
};

// Every processor but the generators, which do not loop over their text,
// and the two per-line engines, which word a cancel their own way (their
// tests cover it).
const CancelCase kCases[] = {
    {"upper-case", "a\nb\n"},
    {"lower-case", "A\nB\n"},
    {"quote", "a\nb\n"},
    {"unquote", "\"a\\nb\"\n"},
    {"join-lines-with-commas", "a\nb\n"},
    {"join-lines-with-spaces", "a\nb\n"},
    {"split-lines-on-commas", "a,b\nc\n"},
    {"join-lines-with-semicolons", "a\nb\n"},
    {"split-lines-on-semicolon", "a;b\nc\n"},
    {"trim-space", " a \n b \n"},
    {"compact-json", "{\"a\":\n1}\n"},
    {"format-json", "{}\n[]\n"},
    {"convert-json-to-yaml", "{\n\"a\": 1\n}\n"},
    {"convert-yaml-to-json", "a: 1\nb: 2\n"},
    {"jwt-decode", "e30.e30.sig"},
    {"base64-decode", "Zm9v\nYmFy\n"},
    {"base64-encode", "a\nb\n"},
    {"lines", "a\nb\n"},
    {"sort-lines-asc", "b\na\n"},
    {"sort-lines-desc", "a\nb\n"},
    {"unique-lines", "a\na\n"},
    {"remove-blank-lines", "a\n\nb\n"},
    {"keep-substring-matching", "a1\nb2\n", "[0-9]"},
};

std::expected<std::string, Error> runWholeForm(const CancelCase& c, const Context& ctx) {
  const TextProcessor* p = textProcessors().find(c.key);
  if (p == nullptr) return fail("no such processor");
  if (const auto* filter = std::get_if<TextFilter>(&p->kind)) {
    auto r = (*filter)(ctx, c.input);
    if (!r) return std::unexpected(r.error());
    return r->output;
  }
  if (const auto* analyzer = std::get_if<TextAnalyzer>(&p->kind)) return (*analyzer)(ctx, c.input);
  auto filter = std::get<FilterWithArg>(p->kind).onConfirm(ctx, c.answer);
  if (!filter) return std::unexpected(filter.error());
  auto r = (*filter)(ctx, c.input);
  if (!r) return std::unexpected(r.error());
  return r->output;
}

TEST(Cancellation, TableCoversEveryProcessorButTheGeneratorsAndEngines) {
  std::set<std::string> listed;
  for (const CancelCase& c : kCases) listed.insert(std::string(c.key));
  for (const TextProcessor& p : textProcessors().entries()) {
    const bool exempt = p.key == "lorem-ipsum" || p.key == "uuid" || p.key == "template-each-line" ||
                        p.key == "tesk-each-line";
    EXPECT_NE(listed.contains(p.key), exempt) << p.key;
  }
}

TEST(Cancellation, RaisedFlagStopsTheRun) {
  for (const CancelCase& c : kCases) {
    // The input is accepted while the flag is down.
    ASSERT_TRUE(runWholeForm(c, Context{})) << c.key;
    Context ctx;
    ctx.cancel();
    auto r = runWholeForm(c, ctx);
    ASSERT_FALSE(r) << c.key;
    EXPECT_TRUE(r.error().cancelled) << c.key;
    EXPECT_EQ(r.error().message, "cancelled") << c.key;

    const TextProcessor* p = textProcessors().find(c.key);
    if (p->streamed) {
      OutputSink sink([](std::string_view) -> std::expected<void, Error> { return {}; });
      auto streamed = p->streamed(ctx, c.input, sink);
      ASSERT_FALSE(streamed) << c.key;
      EXPECT_EQ(streamed.error().stage, ChunkedFailure::Stage::processing) << c.key;
      EXPECT_TRUE(streamed.error().error.cancelled) << c.key;
    }
    if (!p->chunked) continue;
    auto run = p->chunked(ctx, c.answer);
    ASSERT_TRUE(run) << c.key;
    std::string out;
    auto step = (*run)->step(ctx, c.input, false, out);
    ASSERT_FALSE(step) << c.key;
    EXPECT_TRUE(step.error().cancelled) << c.key;
  }
}

TEST(Cancellation, FlagRaisedDuringAChunkedRunStopsItAtTheNextStep) {
  const TextProcessor* p = textProcessors().find("upper-case");
  ASSERT_NE(p, nullptr);
  Context ctx;
  auto run = p->chunked(ctx, "");
  ASSERT_TRUE(run);
  std::size_t reads = 0;
  auto read = [&reads](std::span<char> buffer) -> std::expected<std::size_t, Error> {
    ++reads;
    std::memset(buffer.data(), 'a', buffer.size());
    return buffer.size();  // a text without end
  };
  std::size_t written = 0;
  auto write = [&](std::string_view bytes) -> std::expected<void, Error> {
    written += bytes.size();
    ctx.cancel();
    return {};
  };
  auto r = pumpChunked(**run, ctx, read, write, 4096);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().error.cancelled);
  EXPECT_EQ(reads, 2u);
  EXPECT_EQ(written, 4096u);
}

}  // namespace
}  // namespace processors::test_support
