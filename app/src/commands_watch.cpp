#include "app/commands_watch.h"

#include "app/logger.h"
#include "app/task_barrier.h"

namespace app {

std::string commandsDirOf(const std::string& storeDir) { return storeDir + "/commands"; }

CommandsWatch::CommandsWatch(std::string dir, App& service, std::chrono::milliseconds period)
    : folder_(std::move(dir), [](const std::string& message) { logLine(message); }),
      service_(service),
      period_(period) {
  (void)guarded("Reading the commands folder", [this] {
    if (folder_.refresh()) service_.setUserCommands(folder_.commands());
  });
  thread_ = std::thread([this] { run(); });
}

CommandsWatch::~CommandsWatch() { stop(); }

void CommandsWatch::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CommandsWatch::run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    lock.unlock();
    // A failure (memory, above all) skips one look at the folder.
    (void)guarded("Reading the commands folder", [this] {
      if (folder_.refresh()) service_.setUserCommands(folder_.commands());
    });
    lock.lock();
  }
}

}  // namespace app
