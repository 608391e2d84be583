#pragma once

// The stack deep evaluation runs on.
//
// The tree walker recurses on the C stack: every procedure level costs a few
// kilobytes, more in unoptimised and sanitizer builds. A thread's own stack
// (8 MiB on the main thread and on default threads, often less on worker
// threads) would cap scripts at a few thousand levels, so an instance has a
// stack of its own: a large region of address space, reserved on first use
// and committed page by page only as deep recursion touches it. Evaluation
// starts on the calling thread's stack and moves here once it has used a
// share of it (Evaluator::resetDepth), so shallow scripts pay nothing and
// deep ones switch once. Moving is a context switch within the calling
// thread, so thread identity, locks and thread-bound host code are
// unaffected; a nested entry runs where it is.
//
// When the region cannot be reserved, work stays on the calling thread's
// stack; the evaluator's stack guard then stops deep recursion earlier, but
// just as cleanly.

#include <ucontext.h>

#include <cstddef>
#include <exception>
#include <utility>

namespace tesk {

class EvalStack {
 public:
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's unoptimised frames take several times the stack
  // of a release build's; the size asked for is scaled to match.
  static constexpr std::size_t kScale = 4;
#else
  static constexpr std::size_t kScale = 1;
#endif

  // What stays committed after a deep recursion (see trim).
  static constexpr std::size_t kKeep = std::size_t{4} << 20;

  EvalStack() = default;
  ~EvalStack();
  EvalStack(const EvalStack&) = delete;
  EvalStack& operator=(const EvalStack&) = delete;

  // Runs f on a stack of `bytes` (or where it is, when already on this
  // stack or the stack cannot be had) and returns its result. An exception
  // f lets out is carried across and rethrown here.
  template <typename F>
  auto run(std::size_t bytes, F&& f) -> decltype(f()) {
    if (active_ || !reserve(bytes * kScale)) return f();
    using R = decltype(f());
    struct Job {
      F* fn;
      R* out;
      std::exception_ptr thrown;
      static void call(void* p) {
        auto* j = static_cast<Job*>(p);
        try {
          *j->out = (*j->fn)();
        } catch (...) {
          j->thrown = std::current_exception();
        }
      }
    };
    R out{};
    Job job{&f, &out, nullptr};
    enter(&Job::call, &job);
    if (job.thrown) std::rethrow_exception(job.thrown);
    return out;
  }

  // True while work runs on this stack.
  [[nodiscard]] bool active() const { return active_; }
  // The usable range of the stack (above its guard page).
  [[nodiscard]] const char* low() const { return low_; }
  [[nodiscard]] const char* high() const { return base_ + size_; }

 private:
  bool reserve(std::size_t bytes);
  void release();
  // Returns to the system what deep recursion committed below the top kKeep
  // bytes.
  void trim();
  void enter(void (*fn)(void*), void* arg);
  static void trampoline(unsigned hi, unsigned lo);

  char* base_ = nullptr;  // the whole mapping, guard page included
  std::size_t size_ = 0;
  const char* low_ = nullptr;
  bool active_ = false;
  std::size_t failed_ = 0;  // a size refused; not tried again
  ucontext_t caller_{};
  ucontext_t self_{};
  void (*fn_)(void*) = nullptr;
  void* arg_ = nullptr;
  // The caller's stack, for the address sanitizer's bookkeeping.
  const void* callerBottom_ = nullptr;
  std::size_t callerSize_ = 0;
};

}  // namespace tesk
