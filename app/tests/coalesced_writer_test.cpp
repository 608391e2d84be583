/*
 * Checks the writer with callbacks whose timing and result the test controls. The first test parks
 * each write on HeldWrites, so that requests pile up while a write is under way, and its threads
 * meet through counters instead of sleeps. A caller passes the round it got from request() to
 * waitFor(), which yields that round's outcome. The other tests use one thread and let the
 * callback fail, throw or count its calls.
 */
#include "app/coalesced_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace app {
namespace {

// A write that waits, once started, until the test lets it end.
class HeldWrites {
 public:
  CoalescedWriter::Outcome write() {
    std::unique_lock lock(mutex_);
    // Taken before the wait, so a write carries the number that was newest when it started, not
    // one set while it was held.
    const std::int64_t number = newest_;
    ++started_;
    changed_.notify_all();
    // Both are running counts: the second write raises started_ to 2 and stays here until the
    // second release().
    changed_.wait(lock, [&] { return released_ >= started_; });
    written_.push_back(number);
    return number;
  }
  void setNewest(std::int64_t number) {
    std::lock_guard lock(mutex_);
    newest_ = number;
  }
  void awaitStarted(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  std::vector<std::int64_t> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t newest_ = 0;
  int started_ = 0;
  int released_ = 0;
  std::vector<std::int64_t> written_;
};

TEST(CoalescedWriter, SavesArrivingDuringAWriteShareTheNextWhichTakesTheNewestText) {
  HeldWrites writes;
  CoalescedWriter writer([&] { return writes.write(); });
  std::vector<CoalescedWriter::Outcome> outcomes(4);

  writes.setNewest(1);
  std::jthread first([&] { outcomes[0] = writer.waitFor(writer.request()); });
  writes.awaitStarted(1);
  // Three saves while the first is on its way to the disk.
  std::vector<std::jthread> later;
  // Counts finished request() calls, so that all three requests are in before the first write is
  // released.
  std::atomic<int> asked{0};
  for (int i = 1; i <= 3; ++i) {
    writes.setNewest(i + 1);
    later.emplace_back([&, i] {
      auto round = writer.request();
      ++asked;
      outcomes[i] = writer.waitFor(round);
    });
    while (asked.load() < i) std::this_thread::yield();
  }
  writes.release();
  writes.awaitStarted(2);
  writes.release();
  first.join();
  // Destroying a jthread joins it, so outcomes is not read while a thread may still fill its slot.
  later.clear();

  // Two writes for four saves: the first text, then the newest.
  EXPECT_EQ(writes.written(), (std::vector<std::int64_t>{1, 4}));
  ASSERT_TRUE(outcomes[0]);
  EXPECT_EQ(*outcomes[0], 1);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(outcomes[i]);
    EXPECT_EQ(*outcomes[i], 4);
  }
}

TEST(CoalescedWriter, AFailureOrAThrowFailsItsRoundOnly) {
  int calls = 0;
  CoalescedWriter writer([&]() -> CoalescedWriter::Outcome {
    ++calls;
    if (calls == 1) return fail("disk full");
    // The exception's what() becomes the round's message, and the writer still serves the round
    // after it.
    if (calls == 2) throw std::runtime_error("broken");
    return 3;
  });
  const auto first = writer.waitFor(writer.request());
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "disk full");
  const auto second = writer.waitFor(writer.request());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "broken");
  const auto third = writer.waitFor(writer.request());
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, 3);
}

TEST(CoalescedWriter, DrainRunsAndAwaitsWhatWasAskedFor) {
  int calls = 0;
  CoalescedWriter writer([&]() -> CoalescedWriter::Outcome { return ++calls; });
  writer.drain();
  EXPECT_EQ(calls, 0);
  // Asked for, its waiter not there yet: drain writes it, and the waiter
  // then finds it done.
  const auto round = writer.request();
  writer.drain();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(*writer.waitFor(round), 1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace app
