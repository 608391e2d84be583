#pragma once

// Keeps the service's user commands in step with the commands folder,
// "<store directory>/commands": the folder is read on a thread of its own
// as soon as the watch starts and then again every period; only files that
// changed are read again (processors/commands/commands_folder.h). A change
// is handed to the service, which tells the page ("processors-changed"), so
// a page that listed the processors before the first reading landed lists
// them again. Starting never waits for the folder, however many files it
// holds.
//
// Polling, not a file-system notification: it needs nothing of the
// platform, sees a folder that is created later, and costs a few stat
// calls a second.
//
// stop() (or the destructor) ends the thread and waits for it: a reading
// under way stops at the next file, and no file read can block (a pipe or
// device in the folder is refused at once). The shell must stop the watch
// before it goes away, since the service emits through it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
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
  void run(const std::stop_token& stop);

  processors::CommandsFolder folder_;
  App& service_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: it starts once the rest is built
};

}  // namespace app
