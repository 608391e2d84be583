#include "app/commands_watch.h"

#include "app/logger.h"
#include "app/task_barrier.h"

namespace app {

std::string commandsDirOf(const std::string& storeDir) { return storeDir + "/commands"; }

CommandsWatch::CommandsWatch(std::string dir, App& service, std::chrono::milliseconds period)
    : folder_(std::move(dir), [](const std::string& message) { logLine(message); }),
      service_(service),
      period_(period),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

CommandsWatch::~CommandsWatch() { stop(); }

void CommandsWatch::stop() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void CommandsWatch::run(const std::stop_token& stop) {
  // The first reading too is done here, not on the thread that builds the
  // window: ten thousand files take seconds, and the page learns of the
  // commands from the change event when they land.
  std::unique_lock lock(mutex_);
  do {
    lock.unlock();
    // A failure (memory, above all) skips one look at the folder.
    (void)guarded("Reading the commands folder", [this, &stop] {
      if (folder_.refresh(stop)) service_.setUserCommands(folder_.commands());
    });
    lock.lock();
  } while (!wake_.wait_for(lock, stop, period_, [&stop] { return stop.stop_requested(); }));
}

}  // namespace app
