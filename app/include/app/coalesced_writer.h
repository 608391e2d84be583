#pragma once

// One write at a time of the newest text, for a file that is always
// rewritten whole.
//
// A save asks for a write (request) and waits for it (waitFor). A write
// takes the newest text when it starts, not when it was asked for, so the
// saves that arrive while a write is running all share the next one: the
// texts in between are never written, and an older text never lands after
// a newer one. Each waiter gets the outcome of the first write that began
// after its request; the write says which save's text it wrote, so a
// waiter can tell that a newer one was written in its place.
//
// There is no thread of its own: the first waiter whose write is due runs
// it, the others sleep until it has ended. So everyone who asked for a
// write returns once it is on disk, and a worker pool that finishes its
// queued tasks before the process ends finishes every write asked for.
// drain() waits until nothing is asked for or running (a load reads the
// file only after the saves before it have landed).

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/error.h"

namespace app {

class CoalescedWriter {
 public:
  // The number of the save whose text was written (nullopt for a save
  // without one), or why it could not be.
  using Outcome = std::expected<std::optional<std::int64_t>, Error>;
  struct Round;

  // `write` writes the newest text; it runs on a waiter's thread, without
  // any lock of the writer held. What it throws fails its round.
  explicit CoalescedWriter(std::function<Outcome()> write) : write_(std::move(write)) {}
  CoalescedWriter(const CoalescedWriter&) = delete;
  CoalescedWriter& operator=(const CoalescedWriter&) = delete;

  // Asks for a write that begins after this call.
  std::shared_ptr<Round> request();
  // Waits until the write asked for has ended, running it on this thread
  // when it is due.
  Outcome waitFor(const std::shared_ptr<Round>& round);
  // Waits until no write is asked for or running.
  void drain();

 private:
  void runNext(std::unique_lock<std::mutex>& lock);

  std::function<Outcome()> write_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::shared_ptr<Round> next_;  // asked for, not yet started
  bool running_ = false;
};

}  // namespace app
