#include "worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <string>

namespace app::gtk {
namespace {

TEST(WorkerPool, AThrowingTaskIsLoggedAndTheThreadGoesOn) {
  // One thread, so the task after the throwing one runs on the same thread.
  WorkerPool pool(1, 1);
  std::promise<void> ran;
  ::testing::internal::CaptureStderr();
  pool.submit([] { throw std::bad_alloc(); });
  pool.submit([] { throw std::logic_error("a broken invariant"); });
  pool.submit([&ran] { ran.set_value(); });
  ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  pool.stop();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("A background task failed: out of memory\n"), std::string::npos) << log;
  EXPECT_NE(log.find("A background task failed: a broken invariant\n"), std::string::npos) << log;
  EXPECT_EQ(pool.threadCount(), 0u);
}

}  // namespace
}  // namespace app::gtk
