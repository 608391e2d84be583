#pragma once

// What a window shell is given and what its run ends with: the window's
// options, its menu bar and accelerators, the About panel, the page's
// files. They name no toolkit, so that the program's start-up code and
// every platform's shell share them; each shell maps them onto its own
// widgets (gtk_shell.h for GTK and WebKitGTK).

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"

namespace app {

class App;

// Each component 0 to 255.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One file of the page, its path relative to the web root ("index.html",
// "assets/index-1a2b.js").
struct PageFile {
  std::string_view path;
  std::span<const std::uint8_t> bytes;
};

// A key with the platform's command modifier (Control under GTK).
struct Accelerator {
  std::string key;  // a key name every shell maps: "q", "F11"
  bool cmdOrCtrl = true;
};

struct MenuTextItem {
  std::string label;
  Accelerator accelerator;
  std::function<void()> click;  // runs on the main thread
};

// A menu of the menu bar: one of the shell's standard menus, or a submenu
// of our own items.
struct Menu {
  enum class Role { kSubmenu, kApplication, kEdit, kWindow };
  Role role = Role::kSubmenu;
  std::string label;  // kSubmenu only
  std::vector<MenuTextItem> items;
};

struct AboutPanel {
  std::string title;
  std::string message;
  std::span<const std::uint8_t> iconPng;
};

// Why this copy may not run, for the dialog that says so.
struct Refusal {
  std::string headline;
  std::string detail;
};

struct WindowOptions {
  std::string title;
  int width = 800;
  int height = 600;
  bool maximized = false;
  // Called on the main thread when the application starts to quit, with
  // the window's size (the size it has when not maximised) and whether it
  // is maximised, so that the next start can open it so again.
  std::function<void(int width, int height, bool maximized)> onClosing;
  Rgba background;
  std::span<const PageFile> pageFiles;  // must hold "index.html"
  // Runs once on a worker thread before the page is loaded.
  std::function<void(ShellContext)> onStartup;
  App* bound = nullptr;  // the object whose operations the page calls
  bool defaultContextMenu = true;
  std::vector<Menu> menuBar;
  AboutPanel about;
  // Called on the main thread once the page has taken something from the
  // back end: the answer to a call (name = the operation, ok = whether it
  // succeeded), or an event (name = the event, ok = true) after the page's
  // listeners ran. Used to measure and to signal readiness.
  std::function<void(std::string_view name, bool ok)> onDelivered;
  // The id to register under on the session bus; empty: no registration.
  // Must be a valid application id (reverse domain name).
  std::string applicationId;
  // Runs on the main thread once this copy is the one to open the window,
  // before it is built; a refusal ends the run after the dialog.
  std::function<std::expected<void, Refusal>()> claimInstance;
  // Runs on the main thread when the loop has ended, before the worker
  // pool stops and the shell goes: what emits on its own (a thread that
  // watches files) must stop here.
  std::function<void()> onShutdown;
};

enum class ShellExit {
  kQuit,        // the window ran until the application quit
  kHandedOver,  // a running copy was asked to show its window instead
  kRefused,     // claimInstance refused, and the user was told
};

}  // namespace app
