/*
 * Saves state files on a background thread, so callers don't wait for the disk. A text goes from
 * waiting_ to writing_ and then to the store, and load looks in the same order, so it returns the
 * newest text even before it is written. Saving a name that still waits replaces its text. Without
 * a store there is no thread, and saves are dropped.
 */
#include "app/state_files.h"

#include <fmt/format.h>

#include "app/logger.h"
#include "app/task_barrier.h"

namespace app {

StateFiles::StateFiles(Store* store) : store_(store) {
  if (store_ != nullptr) writer_ = std::jthread([this](std::stop_token stop) { writeWhileRunning(stop); });
}

StateFiles::~StateFiles() {
  if (!writer_.joinable()) return;
  // The thread writes what waits before it ends.
  writer_.request_stop();
  writer_.join();
}

std::expected<std::string, Error> StateFiles::load(std::string_view fileName) {
  if (store_ == nullptr) return std::string();
  {
    std::lock_guard lock(mu_);
    if (auto it = waiting_.find(fileName); it != waiting_.end()) return it->second;
    if (writing_ && writing_->first == fileName) return writing_->second;
  }
  return store_->loadStateFile(fileName);
}

void StateFiles::save(std::string_view fileName, std::string text) {
  if (store_ == nullptr) return;
  {
    std::lock_guard lock(mu_);
    waiting_.insert_or_assign(std::string(fileName), std::move(text));
  }
  changed_.notify_all();
}

void StateFiles::flush() {
  std::unique_lock lock(mu_);
  // The file being written has already left waiting_, so both must be empty.
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void StateFiles::writeWhileRunning(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (true) {
    // Returns at a stop only once nothing waits.
    changed_.wait(lock, stop, [this] { return !waiting_.empty(); });
    if (waiting_.empty()) return;
    auto next = waiting_.extract(waiting_.begin());
    // Filled before the lock is released, so load finds the text in one place or the other.
    writing_.emplace(std::move(next.key()), std::move(next.mapped()));
    lock.unlock();
    // The store is called unlocked so save and load can go on; only this thread changes writing_.
    const auto written = guarded("Writing a state file",
                                 [this] { return store_->saveStateFile(writing_->first, writing_->second); });
    if (!written) logLine(fmt::format("Cannot keep {}: {}", writing_->first, written.error().message));
    lock.lock();
    writing_.reset();
    // Wakes flush, which shares this condition with the writer.
    changed_.notify_all();
  }
}

}  // namespace app
