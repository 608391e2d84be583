#pragma once

// What an evaluation carries besides its script: a cancellation signal and an
// optional deadline. The evaluator checks it between statements and loop
// iterations; long-running host commands (sleeping, running programs) poll
// cancelled() and stop early.
//
// A Context is cheap to copy; copies share the cancellation flag, so any
// thread may cancel an evaluation through a copy it keeps.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "tesk/error.h"

namespace tesk {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  Context() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  // Shares an existing flag, for hosts that already have one.
  explicit Context(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {
    if (!flag_) flag_ = std::make_shared<std::atomic<bool>>(false);
  }

  [[nodiscard]] Context withDeadline(Clock::time_point deadline) const {
    Context c = *this;
    c.deadline_ = deadline;
    return c;
  }

  // The same context, also cancelled when `other` is raised: one run's own
  // flag joined with the whole application's, say. Replaces an earlier link.
  [[nodiscard]] Context alsoCancelledBy(std::shared_ptr<std::atomic<bool>> other) const {
    Context c = *this;
    c.also_ = std::move(other);
    return c;
  }

  void cancel() const { flag_->store(true, std::memory_order_relaxed); }
  [[nodiscard]] std::shared_ptr<std::atomic<bool>> flag() const { return flag_; }

  [[nodiscard]] bool cancelled() const { return raised() || (deadline_ && Clock::now() >= *deadline_); }
  // The failure of a cancelled context: "context canceled" or
  // "context deadline exceeded"; a plain error either way.
  [[nodiscard]] Error error() const {
    if (raised()) return Error::plain("context canceled");
    return Error::plain("context deadline exceeded");
  }
  [[nodiscard]] std::optional<Clock::time_point> deadline() const { return deadline_; }

  // Waits for d or until cancelled; fails with error() when cancelled first.
  [[nodiscard]] Result<void> sleepFor(std::chrono::nanoseconds d) const;

 private:
  [[nodiscard]] bool raised() const {
    return flag_->load(std::memory_order_relaxed) || (also_ && also_->load(std::memory_order_relaxed));
  }
  std::shared_ptr<std::atomic<bool>> flag_;
  std::shared_ptr<std::atomic<bool>> also_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace tesk
