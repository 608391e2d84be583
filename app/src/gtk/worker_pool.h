#pragma once

// A fixed set of threads running tasks in the order they were submitted.
// The shell runs every call from the page and every delivery to a
// back-end listener here, so a slow processor never blocks the window and
// several calls can be under way at once (a save while a filter runs).
//
// stop() lets the tasks already queued finish (a save queued just before
// quitting still reaches the disk), then joins the threads; tasks
// submitted after that are dropped.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace app::gtk {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);
  void stop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace app::gtk
