#pragma once

// The desktop window shell: one GTK window holding a WebKitGTK web view
// that shows the embedded page, a native menu bar and an About dialog.
//
//   app::WindowOptions options{.title = "Scrivlet", ...};
//   if (auto ran = app::runGtkShell(std::move(options)); !ran) { ... }
//
// runGtkShell() blocks on the calling thread (which becomes GTK's main
// thread) until the application quits. It fails without running when no
// display can be opened.
//
// One window per application id. With an id, the shell first registers
// under it on the session bus; when a copy registered under that id is
// already running, this start asks it to bring its window to the front
// and returns ShellExit::kHandedOver without building a window. Otherwise
// (this copy registered first, or there is no bus) claimInstance has the
// last word: a refusal is shown in a dialog and returned as
// ShellExit::kRefused.
//
// Quitting, from the menu, the window's close button, or SIGTERM, SIGINT
// or SIGHUP, first asks the page to store what it holds (at most two
// seconds) and then ends the run. A signal that was ignored when the
// process started (as nohup does for SIGHUP) stays ignored.
//
// The page is served from scrivlet://app/ out of the given files only, and
// the view refuses to go anywhere else. The page talks to the back end
// through requests to scrivlet://app/bridge/, whose large texts travel as
// raw bytes (only the window's own page may send them); each call to a
// bound operation and each delivery of an event to a back-end listener
// runs on a worker thread, and everything that touches GTK or WebKit is
// sent back to the main thread.
//
// The help (Shell::showHelp) opens in a second window, "Scrivlet Help",
// reused while it is open: a web view of the page's help.html under the
// same rules, which may not use the bridge, so it cannot call the back end
// (see help_window.h).

#include <expected>
#include <string>

#include "app/error.h"
#include "app/window_types.h"

namespace app {

// Runs the window until the application quits.
std::expected<ShellExit, Error> runGtkShell(WindowOptions options);

// Tells the user, in a dialog, why the program cannot start (when a display
// can be opened; returns whether it could), for failures before the window:
// someone who started it from the desktop's menu sees no log.
bool showStartupError(const std::string& title, const Refusal& message);

}  // namespace app
