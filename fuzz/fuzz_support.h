#pragma once

// Shared by the harnesses: the fuzzer's bytes as text, the split of one
// input into two (a template and its data, a pattern and its lines), and a
// watchdog for engines whose only brake is a cancellation flag.
//
// A harness checks a property with check(); a broken property aborts, which
// libFuzzer reports as a crash and keeps the input as the reproducer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes before the first NUL and those after it; without a NUL the
// whole input is the first part and the second is empty. A NUL is rare in
// real text, so both parts keep whatever the seeds hold.
inline std::pair<std::string_view, std::string_view> splitAtNul(std::string_view input) {
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return {input, {}};
  return {input.substr(0, nul), input.substr(nul + 1)};
}

[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "fuzz: property broken: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

// Raises a run's cancellation flag when the run takes longer than its
// budget. One thread serves every run of the process; Armed marks a run.
// The budget is well under libFuzzer's -timeout, so an engine that honours
// its flag stops cleanly and one that does not is still reported.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds budget) : budget_(budget), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void arm(std::shared_ptr<std::atomic<bool>> flag) {
    std::lock_guard lock(mu_);
    flag_ = std::move(flag);
    deadline_ = std::chrono::steady_clock::now() + budget_;
    cv_.notify_all();
  }
  void disarm() {
    std::lock_guard lock(mu_);
    flag_.reset();
  }

 private:
  void watch() {
    std::unique_lock lock(mu_);
    while (!stop_) {
      if (!flag_) {
        cv_.wait(lock);
      } else if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && flag_ &&
                 std::chrono::steady_clock::now() >= deadline_) {
        flag_->store(true);
        flag_.reset();
      }
    }
  }

  const std::chrono::milliseconds budget_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<std::atomic<bool>> flag_;  // the armed run's, null between runs
  std::chrono::steady_clock::time_point deadline_;
  bool stop_ = false;
  std::thread thread_;
};

// Arms the watchdog for one run and disarms it on every way out.
class Armed {
 public:
  Armed(Watchdog& dog, std::shared_ptr<std::atomic<bool>> flag) : dog_(dog) { dog_.arm(std::move(flag)); }
  ~Armed() { dog_.disarm(); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;

 private:
  Watchdog& dog_;
};

}  // namespace fuzz
