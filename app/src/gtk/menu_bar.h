#pragma once

// The native menu bar. Our own submenus come from the options; the
// standard menus are filled here with what this platform offers:
//
//   application  About <name>, Quit <name>
//   Edit         Undo, Redo, Cut, Copy, Paste, Paste and Match Style,
//                Delete, Select All (sent to the web view as editing commands)
//   Window       Minimize, Zoom, Full Screen
//
// The Edit entries show the usual shortcuts but do not bind them: the key
// presses must reach the editor in the page, which has its own undo
// history and selection handling. Accelerators of our own items (Ctrl+Q)
// and Full Screen (F11) are bound on the window.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/window_types.h"

namespace app::gtk {

struct MenuActions {
  std::string appName;
  std::function<void()> about;
  std::function<void()> quit;
  std::function<void(const char* editingCommand)> edit;
  std::function<void()> minimize;
  std::function<void()> zoom;
  std::function<void()> fullScreen;
};

GtkWidget* buildMenuBar(const std::vector<Menu>& menus, const MenuActions& actions,
                        GtkAccelGroup* accelGroup);

}  // namespace app::gtk
