/*
 * Runs one-line scripts against the log and time modules and compares the rendered result. The log
 * tests install either a sink that records messages in a vector or the default one, whose output
 * is captured from stderr. The time tests read the real clock, so they check ranges and generous
 * upper bounds, not exact moments.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "script_cases.h"

namespace tesk::modules {
namespace {

using test_support::expectCases;
using test_support::run;
using test_support::textModules;

TEST(Log, PutsJoinsPrintedFormsIntoOneMessage) {
  std::vector<std::string> got;
  // The sink keeps a reference to got, so got is declared first and outlives the instance. It
  // records a message before deciding to fail, which is why the refused one is still in the final
  // list.
  Inst inst({withModule("log", logModule([&got](const std::string& m) -> Result<void> {
                          got.push_back(m);
                          if (m == "fail") return fail("sink is full");
                          return {};
                        }))});
  // Nil adds no text, a list keeps its brackets and no separator is put in, so the four arguments
  // give "a1[x y]".
  EXPECT_EQ(run(inst, "log:puts a 1 () [x y]"), "<nil>");
  EXPECT_EQ(run(inst, "log:puts"), "<nil>");
  EXPECT_EQ(run(inst, "log:puts fail"), "error: sink is full");
  EXPECT_EQ(got, (std::vector<std::string>{"a1[x y]", "", "fail"}));
}

TEST(Log, DefaultSinkWritesOneStampedLine) {
  Inst inst({withModule("log", logModule(defaultLogHandler()))});
  ::testing::internal::CaptureStderr();
  // The quoted space is an argument of its own and supplies the only gap between hello and 42.
  EXPECT_EQ(run(inst, "log:puts hello \" \" 42"), "<nil>");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // regex_match must consume the whole capture, so a second line or a lost newline fails the test.
  EXPECT_TRUE(std::regex_match(err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d hello 42\n)"))) << err;
}

TEST(Time, UnixConversions) {
  expectCases(textModules(), {
                                 {"str (time:from-unix 0)", "1970-01-01T00:00:00Z"},
                                 {"time:from-unix 86400", "1970-01-02 00:00:00 +0000 UTC"},
                                 {"time:to-unix (time:from-unix 86400)", "86400"},
                                 {"time:to-unix (time:from-unix -1)", "-1"},
                                 {"time:to-unix abc", "error: expected a time value"},
                                 {"time:from-unix abc", "error: invalid arg"},
                                 {"time:from-unix", "error: wrong number of arguments"},
                             });
}

TEST(Time, NowIsTheClockInUtc) {
  Inst inst(textModules());
  const auto before = std::chrono::system_clock::now();
  auto r = inst.evalString(Context{}, "time:now");
  ASSERT_TRUE(r);
  const Time* t = r->get<Time>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->zone, "UTC");
  EXPECT_FALSE(t->monotonicNanos);
  // Cut to whole seconds, so a reading taken within the same second still compares as equal.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_GE(t->unixSeconds, secs);
  EXPECT_LE(t->unixSeconds, secs + 5);
}

TEST(Time, SleepEndsAtOnceForZeroAndGivesUpWhenCancelled) {
  Inst inst(textModules());
  EXPECT_EQ(run(inst, "time:sleep 0"), "<nil>");
  EXPECT_EQ(run(inst, "time:sleep -5"), "<nil>");
  EXPECT_EQ(run(inst, "time:sleep x"), "error: invalid arg");
  Context ctx;
  // The thread cancels its own copy of ctx, which works because copies share their cancellation
  // state. The jthread joins by itself at the end of the test.
  std::jthread canceller([ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(inst, "time:sleep 100000000000", ctx), "error: context canceled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const Context late = Context().withDeadline(Context::Clock::now() + std::chrono::milliseconds(20));
  EXPECT_EQ(run(inst, "time:sleep 60", late), "error: context deadline exceeded");
}

}  // namespace
}  // namespace tesk::modules
