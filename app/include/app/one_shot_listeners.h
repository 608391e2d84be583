#pragma once

// The back-end listeners a shell holds, by event name. Each is used up by
// its first delivery: take() removes every listener of the name and hands
// them to the caller, which runs them outside the lock (a listener may
// register the next one). Safe to use from any thread.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell.h"

namespace app {

class OneShotListeners {
 public:
  void add(std::string name, Shell::Listener listener);
  // Removes the listeners of that name and returns them, oldest first.
  std::vector<Shell::Listener> take(std::string_view name);
  std::size_t count(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Shell::Listener>> entries_;
};

}  // namespace app
