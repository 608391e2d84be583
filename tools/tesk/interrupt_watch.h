#pragma once

// Turns Ctrl+C into a cancelled evaluation instead of the end of the
// process. While a watch lives, SIGINT is blocked in the thread that made
// it (and in threads started after it) and a helper thread waits for the
// signal with sigwait; each arrival raises the given flag, which the
// evaluation's Context shares. Programs started from scripts begin with no
// blocked signals, so they still see Ctrl+C themselves.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tesk_runner {

class InterruptWatch {
 public:
  explicit InterruptWatch(std::shared_ptr<std::atomic<bool>> flag);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  std::atomic<bool> stopping_{false};
  sigset_t saved_{};
  std::thread waiter_;
};

}  // namespace tesk_runner
