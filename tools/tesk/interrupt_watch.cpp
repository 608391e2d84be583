#include "interrupt_watch.h"

namespace tesk_runner {

InterruptWatch::InterruptWatch(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &saved_);
  waiter_ = std::thread([this, interrupt] {
    for (;;) {
      int sig = 0;
      if (sigwait(&interrupt, &sig) != 0) continue;
      if (stopping_.load()) return;
      flag_->store(true);
    }
  });
}

InterruptWatch::~InterruptWatch() {
  // The waiter only wakes for SIGINT; send it one addressed to it alone.
  stopping_.store(true);
  pthread_kill(waiter_.native_handle(), SIGINT);
  waiter_.join();
  // A Ctrl+C still pending in this thread is dropped with the watch.
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGINT)) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    int sig = 0;
    sigwait(&interrupt, &sig);
  }
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace tesk_runner
