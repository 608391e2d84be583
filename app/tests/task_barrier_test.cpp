/*
 * Work that throws is run through guarded() and must come back as an Error, with the same message
 * ending a line on stderr, while normal results pass through unchanged. The last test expects that
 * log wording from a shell delivering one event to two listeners, where the first one's exception
 * must not reach the second.
 */
#include "app/task_barrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "app/in_process_shell.h"

namespace app {
namespace {

TEST(TaskBarrier, TurnsWhatIsThrownIntoAnErrorAndALogLine) {
  struct Case {
    std::function<void()> work;
    const char* message;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "out of memory"},
      {[] { throw std::bad_array_new_length(); }, "out of memory"},
      {[] { std::string().reserve(std::string().max_size() + 1); }, "out of memory"},  // length_error
      {[] { throw std::runtime_error("the disk is on fire"); }, "the disk is on fire"},
      {[] { throw 7; }, "unknown error"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto ran = guarded("Sorting", c.work);
    // Ends the capture before the ASSERT below, which would otherwise return from the test with
    // stderr still redirected.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(ran) << c.message;
    EXPECT_EQ(ran.error().message, c.message);
    // Only the line's end is compared, leaving its start open: throwing 7 must end it with "
    // Sorting failed: unknown error".
    EXPECT_TRUE(log.ends_with(std::string(" Sorting failed: ") + c.message + "\n")) << log;
  }
}

TEST(TaskBarrier, PassesResultsThrough) {
  EXPECT_EQ(guarded("t", [] { return 5; }).value(), 5);
  // The work's own expected is not wrapped again.
  std::expected<int, Error> failed = guarded("t", []() -> std::expected<int, Error> { return fail("no"); });
  EXPECT_EQ(failed.error().message, "no");
  // Work returning void yields an expected without a value, true when nothing was thrown.
  EXPECT_TRUE(guarded("t", [] {}));
}

TEST(TaskBarrier, AThrowingListenerDoesNotStopTheOthers) {
  InProcessShell shell;
  std::atomic<int> heard = 0;
  shell.once("ev", [](std::vector<Json>) { throw std::bad_alloc(); });
  shell.once("ev", [&heard](std::vector<Json>) { ++heard; });
  ::testing::internal::CaptureStderr();
  shell.deliver("ev", {Json(1)});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(heard.load(), 1);
  EXPECT_NE(log.find("ev failed: out of memory"), std::string::npos) << log;
}

}  // namespace
}  // namespace app
