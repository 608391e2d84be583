/*
 * Records emitted events, help topics and the quit request under one mutex, for the caller to read
 * back. An event is also delivered to the listeners of its name, each on its own thread, and emit
 * returns once they have finished.
 */
#include "app/in_process_shell.h"

#include <thread>

#include "app/task_barrier.h"

namespace app {

void InProcessShell::emit(std::string_view name, Json data) {
  // Back-end listeners of an emitted name get a copy; the page's record
  // keeps the original.
  std::vector<Json> listenerData;
  {
    std::lock_guard lock(mutex_);
    Event event{std::string(name), std::move(data)};
    // Called with the mutex held, so the observer sees events in the order they are recorded.
    if (observer_) observer_(event);
    if (listeners_.count(event.name) > 0) listenerData.push_back(event.data);
    events_.push_back(std::move(event));
  }
  // Delivered after the lock is released, because a listener may itself emit, which takes the
  // mutex.
  if (!listenerData.empty()) deliver(std::string(name), std::move(listenerData));
}

void InProcessShell::once(std::string name, Listener listener) {
  listeners_.add(std::move(name), std::move(listener));
}

void InProcessShell::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
}

void InProcessShell::showHelp(const HelpTopic& topic) {
  std::lock_guard lock(mutex_);
  helpShown_.push_back(topic);
}

void InProcessShell::deliver(const std::string& name, std::vector<Json> data) {
  std::vector<Listener> listeners = listeners_.take(name);
  std::vector<std::jthread> tasks;
  for (auto& listener : listeners) {
    // Each listener gets its own copy of the data. Capturing name by reference works because the
    // jthreads join before this function returns.
    tasks.emplace_back([&name, listener = std::move(listener), data]() mutable {
      (void)guarded("Listener of " + name, [&] { listener(std::move(data)); });
    });
  }
}

std::vector<InProcessShell::Event> InProcessShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<InProcessShell::Event> InProcessShell::takeEvents() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

std::size_t InProcessShell::listenerCount(const std::string& name) const { return listeners_.count(name); }

std::vector<HelpTopic> InProcessShell::helpShown() const {
  std::lock_guard lock(mutex_);
  return helpShown_;
}

bool InProcessShell::quitRequested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

}  // namespace app
