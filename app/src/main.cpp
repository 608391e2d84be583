// Scrivlet's entry point: opens the buffer store, builds the service,
// describes the window and its menu bar, and hands control to the window
// shell until the user quits. No command line is read; nothing is saved
// at exit (the page saves the buffer as it changes, and stores what it
// holds when asked to quit).
//
// One copy per buffer store (see app/single_instance.h). Exit status:
//   0  the window ran and was closed; or a copy already running on this
//      store was asked to show its window; or no window could be opened
//      ("Error: ..." on standard error)
//   1  the store could not be opened (one log line, and a dialog when there
//      is a display); or another copy holds
//      the store and could not be reached over the session bus, which a
//      dialog and a log line say
//
// One variable of the environment is read besides what the store reads:
// SCRIVLET_TRACE_FILE, for tests and benchmarks that drive the real
// window. When set, a line "<milliseconds since the epoch> <name> ok|failed"
// is appended to that file each time the page has taken the answer to one
// of its calls (name = the operation) or an event (name = the event). The
// first "LoadCurrentBuffer ok" line means the page is up, with the stored
// buffer in the editor. The back end then asks the page to report its
// paints ("trace-paints", whose own line follows): after each frame that
// showed changes of the document, a line "<milliseconds> painted <n> ok"
// with the page's clock then and the number of changes shown so far (see
// frontend/src/paint_trace.js). A line "<milliseconds> take ok" says that the
// page fetched a large value (an event's, or a call's answer) from the back
// end, which it does only when the page's extension did not hand it over.

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/allocator.h"
#include "app/app.h"
#include "app/commands_watch.h"
#include "app/gtk_shell.h"
#include "app/logger.h"
#include "app/open_folder.h"
#include "app/protocol.h"
#include "app/shell.h"
#include "app/single_instance.h"
#include "app/store.h"
#include "gtk/embedded_files.h"

namespace {

constexpr const char* kVersion = "v0.1.11";

void appendTraceLine(const std::string& file, std::int64_t milliseconds, std::string_view name, bool ok) {
  std::ofstream out(file, std::ios::app);
  out << fmt::format("{} {} {}\n", milliseconds, name, ok ? "ok" : "failed");
}

// Writes a line for every "painted" report of the page, from now on.
void followPaints(const app::ShellContext& ctx, const std::string& file) {
  app::once(ctx, "painted", [ctx, file](std::vector<app::Json> data) {
    // At once: the next report may follow soon.
    followPaints(ctx, file);
    if (data.size() == 2 && data[0].is_number_integer() && data[1].is_number_integer()) {
      appendTraceLine(file, data[0].get<std::int64_t>(),
                      fmt::format("painted {}", data[1].get<std::int64_t>()), true);
    }
  });
}

std::function<void(std::string_view, bool)> traceTo(const char* path, app::App* bound) {
  if (path == nullptr || *path == '\0') return {};
  auto following = std::make_shared<bool>(false);  // the main thread's only
  return [file = std::string(path), bound, following](std::string_view name, bool ok) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    appendTraceLine(file, now, name, ok);
    if (name != "LoadCurrentBuffer" || !ok) return;
    if (auto ctx = bound->ctx()) {
      if (!*following) followPaints(*ctx, file);
      *following = true;
      app::emit(*ctx, "trace-paints", app::Json(true));
    }
  };
}

// The account's own store registers under the plain application id, so a
// second start from the desktop finds the first; any other store directory
// gets an id of its own.
std::string applicationIdFor(const std::string& storeDir) {
  auto accountDir = app::accountStoreDir();
  return app::applicationIdFor(storeDir, accountDir ? *accountDir : std::string());
}

// Takes the store's lock for the life of the process, or says why this
// copy may not run. A lock file that cannot be used at all (a read-only
// store, say) does not stop the start: the saves will report what is
// wrong, and nothing typed is at stake yet.
std::expected<void, app::Refusal> claimStore(const std::string& storeDir,
                                             std::optional<app::StoreLock>& held) {
  auto lock = app::StoreLock::acquire(storeDir);
  if (lock) {
    held.emplace(std::move(*lock));
    return {};
  }
  if (!lock.error().held) {
    app::logLine(fmt::format("Running without the store lock: {}", lock.error().message));
    return {};
  }
  const std::string who =
      lock.error().holderPid != 0 ? fmt::format(" (process {})", lock.error().holderPid) : std::string();
  return std::unexpected(app::Refusal{
      .headline = "Scrivlet is already running with this buffer",
      .detail =
          fmt::format("Another copy of Scrivlet{} has the buffer in {} open. Switch to its window to go "
                      "on writing: two copies would overwrite each other's text.",
                      who, storeDir),
  });
}

}  // namespace

int main() {
  app::tuneAllocator();
  auto store = app::Store::openDefault();
  if (!store) {
    app::logLine(store.error().message);
    (void)app::showStartupError(
        "Scrivlet",
        {.headline = "Scrivlet cannot open the folder where it keeps your text",
         .detail = fmt::format("{}. Nothing was changed; Scrivlet will now quit.", store.error().message)});
    return EXIT_FAILURE;
  }
  const std::string storeDir = store->storeDir();
  std::optional<app::StoreLock> storeLock;  // held until the process ends
  auto service = app::App::create(std::move(*store));
  app::App* bound = service.get();

  std::vector<app::Menu> menuBar;
  menuBar.push_back({.role = app::Menu::Role::kApplication});
  // The user's own commands: read now, so the page's first listing has
  // them, then followed while the window is open.
  const std::string commandsDir = app::commandsDirOf(storeDir);
  app::CommandsWatch commandsWatch(commandsDir, *service);

  menuBar.push_back(
      {.role = app::Menu::Role::kSubmenu,
       .label = "File",
       .items = {{.label = "Open Commands Folder",
                  .click =
                      [bound, commandsDir] {
                        if (auto opened = app::openFolderWithDesktop(commandsDir); !opened) {
                          const std::string message =
                              fmt::format("Could not open the commands folder: {} ({})",
                                          opened.error().message, commandsDir);
                          app::logLine(message);
                          if (auto ctx = bound->ctx()) {
                            app::emit(*ctx, "set-statusbar-message",
                                      app::toJson(app::SetStatusbarMessage{message, true}));
                          }
                        }
                      }},
                 {.label = "Quit", .accelerator = {.key = "q", .cmdOrCtrl = true}, .click = [bound] {
                    if (auto ctx = bound->ctx()) app::quit(*ctx);
                  }}}});
  menuBar.push_back({.role = app::Menu::Role::kEdit});
  menuBar.push_back({.role = app::Menu::Role::kWindow});
  // The references, in a window of their own (see gtk_shell.h).
  auto showHelp = [bound](const char* topic) {
    return [bound, topic] {
      if (auto shown = bound->OpenHelp(topic); !shown) app::logLine("Help: " + shown.error().message);
    };
  };
  menuBar.push_back({.role = app::Menu::Role::kSubmenu,
                     .label = "Help",
                     .items = {{.label = "Tesk Reference", .click = showHelp("tesk")},
                               {.label = "Template Reference", .click = showHelp("templates")},
                               {.label = "Commands", .click = showHelp("commands")}}});

  const app::WindowGeometry geometry = service->windowState().geometry();
  app::WindowOptions options{
      .title = "Scrivlet",
      .width = geometry.width,
      .height = geometry.height,
      .maximized = geometry.maximized,
      .onClosing =
          [bound](int width, int height, bool maximized) {
            bound->windowState().setGeometry({width, height, maximized});
          },
      .background = {27, 38, 54, 1},
      .pageFiles = app::embedded::pageFiles(),
      .onStartup = [bound](app::ShellContext ctx) { bound->startup(std::move(ctx)); },
      .bound = bound,
      .defaultContextMenu = true,
      .menuBar = std::move(menuBar),
      .about = {.title = "Scrivlet",
                .message = fmt::format("Copyright © 2026 The Scrivlet authors\nVersion: {}", kVersion),
                .iconPng = app::embedded::iconPng()},
      .onDelivered = traceTo(std::getenv("SCRIVLET_TRACE_FILE"), bound),
      .applicationId = applicationIdFor(storeDir),
      .claimInstance = [&storeDir, &storeLock] { return claimStore(storeDir, storeLock); },
      // The watch tells the page through the shell: it stops before the shell goes.
      .onShutdown = [&commandsWatch] { commandsWatch.stop(); },
  };

  auto ran = app::runGtkShell(std::move(options));
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
    return EXIT_SUCCESS;
  }
  return *ran == app::ShellExit::kRefused ? EXIT_FAILURE : EXIT_SUCCESS;
}
