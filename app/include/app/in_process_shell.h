#pragma once

// A window shell without a window: it records every emitted event in
// order and lets the caller deliver an event as if the page had sent it.
// Used by the tests and by the command-line companion.
//
// As in the desktop shell, each listener runs on a thread of its own;
// deliver() waits for them, so a caller sees their effects when it returns.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/one_shot_listeners.h"
#include "app/shell.h"

namespace app {

class InProcessShell : public Shell {
 public:
  struct Event {
    std::string name;
    Json data;
  };

  // Called for every emitted event, in order, before it is recorded.
  using Observer = std::function<void(const Event&)>;

  InProcessShell() = default;
  explicit InProcessShell(Observer observer) : observer_(std::move(observer)) {}

  void emit(std::string_view name, Json data) override;
  void once(std::string name, Listener listener) override;
  void quit() override;
  void showHelp(const HelpTopic& topic) override;

  // Delivers a page event to the back-end listeners of that name.
  void deliver(const std::string& name, std::vector<Json> data);

  std::vector<Event> events() const;
  std::vector<Event> takeEvents();
  std::size_t listenerCount(const std::string& name) const;
  bool quitRequested() const;
  // The topics the help view was asked to show, in order.
  std::vector<HelpTopic> helpShown() const;

 private:
  mutable std::mutex mutex_;  // guards the events, the help topics and the quit flag
  Observer observer_;
  std::vector<Event> events_;
  OneShotListeners listeners_;
  std::vector<HelpTopic> helpShown_;
  bool quit_ = false;
};

}  // namespace app
