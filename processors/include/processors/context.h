#pragma once

#include <any>
#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace processors {

// What every processor receives besides its text: values attached by the
// host (the script interpreter, for instance) and a cancellation signal.
//
// A Context is built before processors run and then only read, except for
// the cancellation flag, which any thread may raise.
class Context {
 public:
  Context() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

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
  [[nodiscard]] bool cancelled() const { return cancelled_->load(std::memory_order_relaxed); }
  void cancel() const { cancelled_->store(true, std::memory_order_relaxed); }
  [[nodiscard]] std::shared_ptr<std::atomic<bool>> cancellationFlag() const { return cancelled_; }

  // A context with the same values and a fresh cancellation flag.
  [[nodiscard]] Context withFreshCancellation() const {
    Context derived = *this;
    derived.cancelled_ = std::make_shared<std::atomic<bool>>(false);
    return derived;
  }

 private:
  std::map<std::string, std::shared_ptr<void>> values_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace processors
