#include "worker_pool.h"

#include <utility>

#include "app/task_barrier.h"

namespace app::bridge {

WorkerPool::WorkerPool(std::size_t initialThreads, std::size_t maxThreads) : maxThreads_(maxThreads) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < initialThreads && i < maxThreads; ++i) startThread();
}

void WorkerPool::startThread() {
  threads_.emplace_back([this] { work(); });
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
    if (queue_.size() > idle_ && threads_.size() < maxThreads_) startThread();
  }
  ready_.notify_one();
}

void WorkerPool::stop() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads = std::move(threads_);
  }
  ready_.notify_all();
  threads.clear();  // joins, after the queue is drained
}

std::size_t WorkerPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;  // stopping, and nothing left to finish
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The last barrier: a task that throws is logged and the thread goes on
    // to the next one. Tasks that answer someone catch their own failures
    // first, so that the failure reaches whoever is waiting.
    (void)guarded("A background task", task);
  }
}

}  // namespace app::bridge
