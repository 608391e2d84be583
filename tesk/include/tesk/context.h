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

  void cancel() const { flag_->store(true, std::memory_order_relaxed); }
  [[nodiscard]] std::shared_ptr<std::atomic<bool>> flag() const { return flag_; }

  [[nodiscard]] bool cancelled() const {
    return flag_->load(std::memory_order_relaxed) || (deadline_ && Clock::now() >= *deadline_);
  }
  // The failure of a cancelled context: "context canceled" or
  // "context deadline exceeded"; a plain error either way.
  [[nodiscard]] Error error() const {
    if (flag_->load(std::memory_order_relaxed)) return Error::plain("context canceled");
    return Error::plain("context deadline exceeded");
  }
  [[nodiscard]] std::optional<Clock::time_point> deadline() const { return deadline_; }

  // Waits for d or until cancelled; fails with error() when cancelled first.
  [[nodiscard]] Result<void> sleepFor(std::chrono::nanoseconds d) const;

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace tesk
