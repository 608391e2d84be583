#pragma once

#include <any>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace processors {

// What every processor receives besides its text: values attached by the
// host (the script interpreter, for instance) and a cancellation signal.
//
// A Context is built before processors run and then only read, except for
// the cancellation flag, which any thread may raise.
//
// Flags form a tree: a run's own flag (withRunCancellation) is raised by
// its own cancel() and by any raised ancestor (the application quitting),
// while cancelling the run leaves the others alone. Code that polls sees
// one plain atomic either way.
class Context {
 public:
  Context() : signal_(std::make_shared<Signal>()) {}

  // Returns a copy carrying one more value; the cancellation flag is shared.
  template <typename T>
  [[nodiscard]] Context with(const std::string& key, std::shared_ptr<T> value) const {
    Context derived = *this;
    derived.values_[key] = std::shared_ptr<void>(std::move(value));
    return derived;
  }

  // The value stored under key, or null when absent. The caller names the
  // type it stored; keys are private to the code that sets them.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Long-running processors poll this and stop early.
  [[nodiscard]] bool cancelled() const { return signal_->raised.load(std::memory_order_relaxed); }
  // Raises this context's flag and every flag derived from it.
  void cancel() const { signal_->raise(); }
  // The flag itself, for engines that poll a plain atomic; raising it
  // directly would not reach the derived flags, so use cancel() for that.
  [[nodiscard]] std::shared_ptr<std::atomic<bool>> cancellationFlag() const {
    return {signal_, &signal_->raised};
  }

  // A context with the same values and a fresh cancellation flag of its own.
  [[nodiscard]] Context withFreshCancellation() const {
    Context derived = *this;
    derived.signal_ = std::make_shared<Signal>();
    return derived;
  }

  // A context with the same values and a flag of its own that this one's
  // cancellation raises too: one run among others.
  [[nodiscard]] Context withRunCancellation() const {
    Context derived = *this;
    derived.signal_ = std::make_shared<Signal>();
    signal_->adopt(derived.signal_);
    return derived;
  }

 private:
  struct Signal {
    std::atomic<bool> raised{false};
    std::mutex mu;
    std::vector<std::weak_ptr<Signal>> children;  // guarded by mu

    void raise() {
      // Iterative, so a deep chain of derived flags cannot overflow the stack.
      std::vector<std::shared_ptr<Signal>> pending{};
      raised.store(true, std::memory_order_relaxed);
      collect(pending);
      while (!pending.empty()) {
        auto next = std::move(pending.back());
        pending.pop_back();
        next->raised.store(true, std::memory_order_relaxed);
        next->collect(pending);
      }
    }
    void collect(std::vector<std::shared_ptr<Signal>>& out) {
      std::lock_guard lock(mu);
      for (auto& weak : children) {
        if (auto child = weak.lock()) out.push_back(std::move(child));
      }
      children.clear();
    }
    void adopt(const std::shared_ptr<Signal>& child) {
      std::lock_guard lock(mu);
      if (raised.load(std::memory_order_relaxed)) {
        child->raised.store(true, std::memory_order_relaxed);
        return;
      }
      // Runs come and go: forget the finished ones before adding another.
      std::erase_if(children, [](const std::weak_ptr<Signal>& weak) { return weak.expired(); });
      children.push_back(child);
    }
  };

  std::map<std::string, std::shared_ptr<void>> values_;
  std::shared_ptr<Signal> signal_;
};

}  // namespace processors
