// A raised cancellation flag stops every entry with the "cancelled"
// failure, in its whole-text form and in its chunked or streamed one; an
// entry that does not poll the flag says why, and only one that ignores
// its text may.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "processors/processors.h"
#include "processors/registry.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"

namespace processors {
namespace {

// A few texts, and answers for the prompted entries, that every entry
// accepts one of: only the raised flag may stop it. An entry that accepts
// none of them fails the test until a text it accepts is added here.
constexpr std::string_view kTexts[] = {
    "a\nb\n",
    "{\"a\":\n1}\n",
    "a: 1\nb: 2\n",
    "\"a\\nb\"\n",
    "e30.e30.sig",
    "Zm9v\nYmFy\n",
    "https://example.com/?a=1\n",
    "61 62\n",
    "1234567890\n",
    "2009-02-13\n",
    "[{\"a\": 1}]\n",
    "<a><b/></a>\n",
};
const std::string kAnswers[] = {".", "{{.}}", "s/a/b/"};

// The context the entries run in: the Tesk entry needs its interpreter.
Context hostContext() {
  return withTeskInst(Context{}, std::make_shared<tesk::Inst>(tesk::modules::standardModules()));
}

Context cancelledContext() {
  Context ctx = hostContext();
  ctx.cancel();
  return ctx;
}

std::expected<std::string, Error> runWholeForm(const TextProcessor& p, std::string_view text,
                                               const std::string& answer, const Context& ctx) {
  if (const auto* filter = std::get_if<TextFilter>(&p.kind)) {
    auto r = (*filter)(ctx, text);
    if (!r) return std::unexpected(r.error());
    return r->output;
  }
  if (const auto* analyzer = std::get_if<TextAnalyzer>(&p.kind)) return (*analyzer)(ctx, text);
  auto filter = std::get<FilterWithArg>(p.kind).onConfirm(ctx, answer);
  if (!filter) return std::unexpected(filter.error());
  auto r = (*filter)(ctx, text);
  if (!r) return std::unexpected(r.error());
  return r->output;
}

// A text and an answer the entry accepts while the flag is down.
struct Accepted {
  std::string_view text;
  std::string answer;
};

std::optional<Accepted> acceptedInput(const TextProcessor& p) {
  for (std::string_view text : kTexts) {
    for (const std::string& answer : kAnswers) {
      if (runWholeForm(p, text, answer, hostContext())) return Accepted{text, answer};
      if (!std::holds_alternative<FilterWithArg>(p.kind)) break;
    }
  }
  return std::nullopt;
}

TEST(Cancellation, EveryEntryPollsTheFlagOrSaysWhyItNeedNot) {
  std::size_t polled = 0;
  for (const TextProcessor& p : textProcessors().entries()) {
    SCOPED_TRACE(p.key);
    if (!p.noCancelPollBecause.empty()) {
      // Only an entry that ignores its text may skip the flag: nothing
      // in its run depends on how long the text is.
      EXPECT_FALSE(p.chunked || p.streamed);
      EXPECT_TRUE(std::holds_alternative<TextFilter>(p.kind));
      continue;
    }
    ++polled;
    const auto accepted = acceptedInput(p);
    ASSERT_TRUE(accepted) << "no text of kTexts is accepted";
    const Context ctx = cancelledContext();
    auto r = runWholeForm(p, accepted->text, accepted->answer, ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().cancelled);
    EXPECT_EQ(r.error().message, "cancelled");

    if (p.streamed) {
      OutputSink sink([](std::string_view) -> std::expected<void, Error> { return {}; });
      auto streamed = p.streamed(ctx, accepted->text, sink);
      ASSERT_FALSE(streamed);
      EXPECT_EQ(streamed.error().stage, ChunkedFailure::Stage::processing);
      EXPECT_TRUE(streamed.error().error.cancelled);
    }
    if (!p.chunked) continue;
    auto run = p.chunked(ctx, accepted->answer);
    ASSERT_TRUE(run);
    std::string out;
    auto step = (*run)->step(ctx, accepted->text, false, out);
    ASSERT_FALSE(step);
    EXPECT_TRUE(step.error().cancelled);
  }
  // The exemptions are the exception.
  EXPECT_GT(polled, textProcessors().entries().size() / 2);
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
}  // namespace processors
