/*
 * Holds listeners by name under one mutex and gives each out at most once. Taking a name moves its
 * listeners out in the order they were added, so the caller can run them with the lock released.
 */
#include "app/one_shot_listeners.h"

namespace app {

void OneShotListeners::add(std::string name, Shell::Listener listener) {
  std::lock_guard lock(mutex_);
  entries_.emplace_back(std::move(name), std::move(listener));
}

std::vector<Shell::Listener> OneShotListeners::take(std::string_view name) {
  std::vector<Shell::Listener> due;
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](auto& entry) {
    if (entry.first != name) return false;
    due.push_back(std::move(entry.second));
    return true;
  });
  return due;
}

std::size_t OneShotListeners::count(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& entry : entries_) n += entry.first == name ? 1 : 0;
  return n;
}

}  // namespace app
