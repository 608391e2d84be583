/*
 * Evaluates a Tesk expression once per line of text and checks the rendered values, the errors and
 * the ways a run is cancelled. The fixture puts one interpreter into a context; an answer is
 * prepared against that context into a filter, which then runs on the text. Because the
 * interpreter is shared, variables outlive a run, and preparing a new answer cancels a run still
 * in progress.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "processors/processors.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"
#include "test_support.h"

namespace processors::test_support {
namespace {

// Its label, prompt and description are in the registry table (registry_test.cpp).

using namespace std::chrono_literals;

class TeskEachLine : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so inst_ must stay declared above ctx_, which is
  // built from it.
  TeskEachLine()
      : inst_(std::make_shared<tesk::Inst>(tesk::modules::standardModules())),
        ctx_(withTeskInst(Context{}, inst_)) {}

  static std::expected<TextFilter, Error> prepare(const std::string& answer, const Context& ctx) {
    return test_support::prepare("tesk-each-line", answer, ctx);
  }

  std::string run(const std::string& answer, std::string_view text) {
    return answered("tesk-each-line", answer, text, ctx_);
  }

  std::shared_ptr<tesk::Inst> inst_;
  Context ctx_;
};

// Values that are not strings are printed in a general form: a missing value as <nil>, a list as
// [a b c]. len counts bytes, so "héllo" gives 6.
TEST_F(TeskEachLine, RendersEachLinesValue) {
  const struct {
    const char* expression;
    const char* text;
    const char* want;
  } cases[] = {
      {".", "a\r\nb\n", "a\nb"},
      {"", "x\ny", "<nil>\n<nil>"},
      {"strs:to-upper .", "abc\ndéf\n", "ABC\nDÉF"},
      {R"(strs:split . ",")", "a,b,c\n", "[a b c]"},
      {R"(["k": .])", "v\n", "map[k:v]"},
      {"len .", "héllo\n\n", "6\n0"},
      {"eq yes .", "yes\nno", "true\nfalse"},
      {"time:from-unix (int .)", "0", "1970-01-01 00:00:00 +0000 UTC"},
      {"{ }", "a", "block"},
      {". | strs:substr 1", "ab", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.expression, c.text), c.want) << c.expression;
}

// The expression would fail on any line, so an empty result shows that it never ran.
TEST_F(TeskEachLine, EmptySpanEvaluatesNothing) { EXPECT_EQ(run("error boom", ""), ""); }

TEST_F(TeskEachLine, FirstFailingLineFailsTheWholeRun) {
  EXPECT_EQ(run("no-such-command .", "a\nb"), "<error: unknown command: no-such-command>");
  // A module command needs its module's name.
  EXPECT_EQ(run("to-upper .", "a"), "<error: unknown command: to-upper>");
  // Line "a" succeeds, yet its value is dropped once "b" raises the error.
  EXPECT_EQ(run(R"(if (eq b .) { error (cat "bad " .) } else { . })", "a\nb\nc"), "<error: bad b>");
  EXPECT_EQ(run(". = 1", "a"), "<error: cannot set read-only pseudo-var>");
  const std::string parse = run("(", "a");
  EXPECT_TRUE(parse.starts_with("<error: unnamed:1:")) << parse;
}

TEST_F(TeskEachLine, StateCarriesOverLinesAndRuns) {
  // An assignment yields the assigned value; the next run continues from this 0 and the last one
  // still reads 3.
  EXPECT_EQ(run("n = 0", "a"), "0");
  EXPECT_EQ(run("n = add $n 1", "a\nb\nc"), "1\n2\n3");
  EXPECT_EQ(run("$n", "z"), "3");
}

TEST_F(TeskEachLine, EchoGoesToTheInterpretersOutputNotTheResult) {
  std::ostringstream out;
  inst_->setOut(&out);
  EXPECT_EQ(run("echo (cat \">\" .)", "a\nb"), "<nil>\n<nil>");
  EXPECT_EQ(out.str(), ">a\n>b\n");
}

TEST_F(TeskEachLine, WithoutAnInterpreterThePromptFails) {
  auto filter = prepare(".", Context{});
  ASSERT_FALSE(filter);
  EXPECT_EQ(filter.error().message, "no Tesk interpreter is available");
}

TEST_F(TeskEachLine, ANewerAnswerCancelsTheRunStillGoing) {
  auto endless = prepare("while 1 { }", ctx_);
  ASSERT_TRUE(endless);
  // Needs its own thread, as the loop ends only when cancelled; the pause below gives it time to
  // start.
  auto stuck = std::async(std::launch::async, [&] { return (*endless)(ctx_, "a"); });
  std::this_thread::sleep_for(50ms);
  // Preparing waits for the interpreter, which the cancelled run gives up.
  auto next = prepare("strs:to-upper .", ctx_);
  ASSERT_EQ(stuck.wait_for(5s), std::future_status::ready);
  auto old = stuck.get();
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().message, "cancelled: a newer run started");
  // The flag tells a cancelled run apart from an expression that failed.
  EXPECT_TRUE(old.error().cancelled);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)(ctx_, "ok")->output, "OK");
  // The older request's later spans do not run either.
  auto again = (*endless)(ctx_, "b");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "cancelled: a newer run started");
}

TEST_F(TeskEachLine, TheContextsCancellationStopsSleepsAndPrograms) {
  for (const char* expression : {"time:sleep 600", R"(os:exec sleep 600)", "while 1 { }"}) {
    // Each expression gets its own cancellation; otherwise the first cancel would also stop the
    // later ones and the final run on ctx_.
    const Context request = ctx_.withFreshCancellation();
    auto filter = prepare(expression, request);
    ASSERT_TRUE(filter);
    // The copied request shares its cancellation with the one the filter uses, so cancelling the
    // copy stops the run.
    std::jthread quit([request] {
      std::this_thread::sleep_for(50ms);
      request.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = (*filter)(request, "a");
    ASSERT_FALSE(r) << expression;
    EXPECT_EQ(r.error().message, "cancelled");
    EXPECT_TRUE(r.error().cancelled);
    // Far below the 600 seconds of the sleeps, so passing means they were interrupted.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << expression;
  }
  EXPECT_EQ(run(".", "still usable"), "still usable");
}

}  // namespace
}  // namespace processors::test_support
