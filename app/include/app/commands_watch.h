#pragma once

// Keeps the service's user commands in step with the commands folder,
// "<store directory>/commands": the folder is read once when the watch
// starts, so the page's first listing has them, and then again every
// period on a thread of its own; only files that changed are read again
// (processors/commands/commands_folder.h). A change is handed to the
// service, which tells the page.
//
// Polling, not a file-system notification: it needs nothing of the
// platform, sees a folder that is created later, and costs a few stat
// calls a second.
//
// stop() (or the destructor) ends the thread and waits for it; the shell
// must stop the watch before it goes away, since the service emits
// through it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "processors/commands/commands_folder.h"

namespace app {

// The commands folder of a store directory.
std::string commandsDirOf(const std::string& storeDir);

class CommandsWatch {
 public:
  CommandsWatch(std::string dir, App& service,
                std::chrono::milliseconds period = std::chrono::milliseconds(1000));
  CommandsWatch(const CommandsWatch&) = delete;
  CommandsWatch& operator=(const CommandsWatch&) = delete;
  ~CommandsWatch();

  void stop();

 private:
  void run();

  processors::CommandsFolder folder_;
  App& service_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace app
