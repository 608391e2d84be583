/*
 * Each test submits tasks to a pool, waits on shared state or stop(), then checks what ran.
 * Together they pin down that stop() drains the queue, that blocked tasks make the pool grow
 * within its upper bound, and that an exception costs neither the thread nor the tasks behind it.
 */
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace app::bridge {
namespace {

TEST(WorkerPool, StopFinishesQueuedTasksAndDropsLaterOnes) {
  std::atomic<int> ran{0};
  WorkerPool pool(2, 2);
  // At 100 µs or more each, 100 tasks on two threads need at least 5 ms, so stop() should find
  // many still queued.
  for (int i = 0; i < 100; ++i) {
    pool.submit([&ran] {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      ++ran;
    });
  }
  pool.stop();
  EXPECT_EQ(ran.load(), 100);
  pool.submit([&ran] { ++ran; });
  pool.stop();
  EXPECT_EQ(ran.load(), 100);
}

TEST(WorkerPool, TasksStuckInLongRunsDoNotHoldBackLaterOnes) {
  // Declared before the pool, so they outlive it: the tasks hold references to them.
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  bool quickRan = false;
  WorkerPool pool(2, 16);
  for (int i = 0; i < 6; ++i) {
    pool.submit([&] {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return release; });
    });
  }
  pool.submit([&] {
    std::lock_guard lock(mutex);
    quickRan = true;
    changed.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    // EXPECT rather than ASSERT, because a failure must still reach the release below; otherwise
    // the six waiting tasks would never end.
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return quickRan; }));
    release = true;
  }
  changed.notify_all();
  // Six threads held, and one more for the quick task.
  EXPECT_GE(pool.threadCount(), 7u);
  EXPECT_LE(pool.threadCount(), 16u);
  pool.stop();
}

TEST(WorkerPool, AThrowingTaskIsLoggedAndTheThreadGoesOn) {
  // One thread, so the task after the throwing one runs on the same thread.
  WorkerPool pool(1, 1);
  std::promise<void> ran;
  ::testing::internal::CaptureStderr();
  pool.submit([] { throw std::bad_alloc(); });
  pool.submit([] { throw std::logic_error("a broken invariant"); });
  pool.submit([&ran] { ran.set_value(); });
  // Becomes ready only if the single thread survived both throws.
  ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  pool.stop();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("A background task failed: out of memory\n"), std::string::npos) << log;
  EXPECT_NE(log.find("A background task failed: a broken invariant\n"), std::string::npos) << log;
  EXPECT_EQ(pool.threadCount(), 0u);
}

}  // namespace
}  // namespace app::bridge
