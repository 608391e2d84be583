#pragma once

// What the back end needs of the window shell: a context handle, named
// events to the page and to back-end listeners, one-shot listeners, and
// quitting. The shell runs every call from the page and every delivery to
// a listener on a task of its own, so implementations must be thread-safe.
//
// Two implementations exist: an in-process one (tests, the command-line
// companion) and the desktop one over GTK and WebKitGTK.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/help_topic.h"
#include "app/json.h"
#include "processors/context.h"

namespace app {

class Shell;

// The handle the shell gives the start-up hook: the shell itself plus the
// key-values and cancellation signal handed on to every processor.
struct ShellContext {
  Shell* shell = nullptr;
  processors::Context values;
};

class Shell {
 public:
  using Listener = std::function<void(std::vector<Json> data)>;

  virtual ~Shell() = default;

  // Sends the event to the page and to every back-end listener of that name.
  virtual void emit(std::string_view name, Json data) = 0;
  // Registers a listener that is removed after its first delivery.
  virtual void once(std::string name, Listener listener) = 0;
  // Ends the application; the shell's run then returns.
  virtual void quit() = 0;
  // Shows the help view at the topic: a read-only view of the page's own
  // help, which cannot call the back end. One view serves every topic; a
  // view already open goes to the topic and comes to the front.
  virtual void showHelp(const HelpTopic& topic) = 0;
};

inline void emit(const ShellContext& ctx, std::string_view name, Json data) {
  ctx.shell->emit(name, std::move(data));
}
inline void once(const ShellContext& ctx, std::string name, Shell::Listener listener) {
  ctx.shell->once(std::move(name), std::move(listener));
}
inline void quit(const ShellContext& ctx) { ctx.shell->quit(); }

}  // namespace app
