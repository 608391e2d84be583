#pragma once

// The threads that run calls from the page and deliveries to back-end
// listeners, in the order they were submitted, so that a slow processor
// never blocks the window and several calls can be under way at once (a
// save while a filter runs).
//
// The pool grows when a task arrives and no thread is free, up to a high
// limit: a few runaway script evaluations must not hold back the page's
// saves behind them. Threads, once started, stay for the life of the pool.
//
// A task that throws does not end the process: the exception is logged
// and its thread takes the next task.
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

namespace app::bridge {

class WorkerPool {
 public:
  WorkerPool(std::size_t initialThreads, std::size_t maxThreads);
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);
  void stop();

  std::size_t threadCount() const;

 private:
  void work();
  void startThread();  // caller holds mutex_

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;  // threads waiting for a task
  std::size_t maxThreads_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace app::bridge
