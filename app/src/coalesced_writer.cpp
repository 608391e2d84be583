/*
 * Merges write requests into rounds: callers who ask before a round starts share it, and one of
 * those waiting runs it on its own thread while the others sleep.
 */
#include "app/coalesced_writer.h"

#include "app/task_barrier.h"

namespace app {

struct CoalescedWriter::Round {
  bool done = false;
  Outcome outcome;
};

std::shared_ptr<CoalescedWriter::Round> CoalescedWriter::request() {
  std::lock_guard lock(mutex_);
  if (!next_) next_ = std::make_shared<Round>();
  return next_;
}

CoalescedWriter::Outcome CoalescedWriter::waitFor(const std::shared_ptr<Round>& round) {
  std::unique_lock lock(mutex_);
  while (!round->done) {
    if (!running_ && next_ == round) {
      runNext(lock);
    } else {
      ended_.wait(lock);
    }
  }
  return round->outcome;
}

void CoalescedWriter::drain() {
  std::unique_lock lock(mutex_);
  while (running_ || next_) {
    if (!running_) {
      runNext(lock);
    } else {
      ended_.wait(lock);
    }
  }
}

void CoalescedWriter::runNext(std::unique_lock<std::mutex>& lock) {
  // Emptied before the unlock, so a request made during the write opens a new round: this one may
  // already have read an older text.
  const auto round = std::exchange(next_, nullptr);
  running_ = true;
  lock.unlock();
  Outcome outcome = guarded("Saving the buffer", [&] { return write_(); });
  lock.lock();
  round->outcome = std::move(outcome);
  round->done = true;
  running_ = false;
  ended_.notify_all();
}

}  // namespace app
