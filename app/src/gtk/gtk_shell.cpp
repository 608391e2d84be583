// The GTK and WebKitGTK window shell: the toolkit's side of the page's
// wire (bridge.h), the window, one instance, quitting.
//
// Threads. The thread that calls runGtkShell() runs GTK's main loop and is
// the only one that touches a widget or the web view. The page's requests
// to its own scheme arrive there; the shell hands each to the bridge, which
// answers it or runs it on its worker pool. What the bridge sends to the
// page comes back to the main thread through the main loop (post()), in
// order. emit() and quit() may be called from any thread for that reason.
//
// The bridge's side of the page (bridge::PageSide): the page's functions
// are called with webkit_web_view_call_async_javascript_function, the
// value handed over as a function argument; a large value's frame goes to
// the page's extension as the descriptor of its sealed memory.

// One instance. Before the window is built, the shell registers the
// application id on the session bus (GtkApplication). A copy that finds
// the id taken sends "activate" to the running one, which presents its
// window, and returns; the running copy keeps its GMainLoop, on which the
// bus delivers that request. The store lock (claimInstance) is taken after
// registering, so that with a bus the second start hands over rather than
// being refused, and without one the lock alone decides.
//
// Quitting. The menu's Quit, the close button and the termination signals
// all go through endRun(), which lets the page store its last edits first.
// The quit key and the signals first wait for the keys typed before them
// to reach the page (quitKeyToPageFirst, quitAfterTypedKeys).
//
// Shutting down. When the loop ends, the processors' cancellation flag is
// raised, the pool finishes what is queued (a save queued just before
// quitting still lands), and the main loop is turned until every posted
// callback has run; those find the shell closed and do nothing, so no
// callback ever outlives the window it would touch.

#include "app/gtk_shell.h"

#include <fmt/format.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "about_dialog.h"
#include "app/bindings.h"
#include "app/logger.h"
#include "app/store.h"
#include "app/task_barrier.h"
#include "bridge.h"
#include "help_window.h"
#include "main_thread.h"
#include "menu_bar.h"
#include "page_extension_dir.h"
#include "page_extension_protocol.h"
#include "page_files.h"
#include "scheme_request.h"
#include "shared_frame.h"
#include "web_view_rules.h"

namespace app {

namespace {

using bridge::isPageUri;
using bridge::kPageOrigin;
using bridge::kPageScheme;
using bridge::kPageUri;

// Where the page's requests to the back end go, below the page's origin.
constexpr std::string_view kBridgePath = "/bridge/";

// A GVariant string holding text, which must be valid UTF-8 without NUL
// bytes (the bridge hands over only such text).
GVariant* stringVariant(std::string_view text) {
  return g_variant_new_take_string(g_strndup(text.data(), text.size()));
}

GdkRGBA gdkColor(const Rgba& color) {
  return {color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
}

// A modal message with a Close button, its headline in bold above the detail.
GtkWidget* newMessageDialog(const std::string& title, const Refusal& message, GtkMessageType type) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_CLOSE, "%s",
                                             message.headline.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  return dialog;
}

class GtkShell final : public Shell, private bridge::PageSide {
 public:
  explicit GtkShell(WindowOptions options)
      : options_(std::move(options)),
        restoredWidth_(options_.width),
        restoredHeight_(options_.height),
        bridge_(
            *this,
            [bound = options_.bound](std::string_view method, Json args) {
              return callBound(*bound, method, std::move(args));
            },
            options_.onDelivered) {}
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  std::expected<ShellExit, Error> run();

  void emit(std::string_view name, Json data) override { bridge_.emit(name, std::move(data)); }
  void once(std::string name, Listener listener) override {
    bridge_.once(std::move(name), std::move(listener));
  }
  void quit() override;
  void showHelp(const HelpTopic& topic) override;

 private:
  // Main thread only.
  std::expected<bool, Error> registerApplication();  // true: another copy took over
  void presentWindow();
  void showRefusal(const Refusal& refusal);
  void watchTerminationSignals();
  void buildWindow();
  WebKitWebView* buildWebView();
  void installRequestFilter();
  void readyForCalls();
  void onSchemeRequest(WebKitURISchemeRequest* request);
  void callOnPage(const char* body, GVariant* arguments, std::function<void()> done);
  void shutDown();
  void endRun();
  bool quitKeyToPageFirst(GdkEventKey* event);
  void quitAfterTypedKeys();
  void sendQuitMarkerKey();

  // Any thread.
  void postToMain(std::function<void()> fn);

  // bridge::PageSide
  void post(std::function<void()> fn) override { postToMain(std::move(fn)); }
  void dispatchOnPage(const std::string& name, bridge::PageValue value, std::function<void()> done) override;
  void takeOnPage(const std::string& name, std::uint64_t ticket, std::function<void()> done) override;
  std::shared_ptr<const bridge::HeldFrame> holdFrame(const bridge::RawFrameParts& parts) override {
    return gtk::SharedFrame::write(parts);
  }
  bool hasExtension() const override { return pageExtension_; }
  void handOver(std::uint64_t ticket, const bridge::HeldFrame& frame) override;

  WindowOptions options_;
  GMainLoop* loop_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  GtkApplication* application_ = nullptr;  // registered on the bus, or null
  GtkWidget* refusalDialog_ = nullptr;     // while telling the user this copy may not run
  std::vector<guint> signalSources_;
  bool closed_ = false;         // main thread: set once the loop has ended
  bool quitting_ = false;       // main thread: the page has been asked to save before the end
  guint quitTimeout_ = 0;       // main thread: ends the loop if the page does not answer
  int waitingBeforeCalls_ = 2;  // main thread: the start-up hook and the request filter
  int restoredWidth_ = 0;       // main thread: the window's size when last not maximised
  int restoredHeight_ = 0;
  guint32 quitKeyAtPage_ = 0;    // main thread: the time of the quit key last sent to the page
  bool quitMarkerSent_ = false;  // main thread: a signal's quit key is on its way through the page
  guint quitMarkerIdle_ = 0;     // main thread: sends that key once the typed keys are handled
  guint quitMarkerTimeout_ = 0;  // main thread: quits anyway if the key never comes back

  // Whether the page's extension is there to be loaded: set with the view,
  // before any call is handled, and only read after.
  bool pageExtension_ = false;

  std::atomic<int> postedToMain_{0};
  // The processors' context, whose cancellation reaches every run.
  std::optional<processors::Context> values_;

  std::unique_ptr<gtk::HelpWindow> help_;  // main thread: made with the window
  bridge::Bridge bridge_;                  // its workers stop before the rest goes
};

// --- Start and stop -------------------------------------------------------

std::expected<ShellExit, Error> GtkShell::run() {
  if (options_.bound == nullptr) return fail("no service object to bind to the page");
  if (!bridge::findPageFile(options_.pageFiles, kPageUri)) return fail("the page files hold no index.html");
  // The desktop matches the window to its desktop entry and icon by this
  // name (the X window class, the Wayland application id).
  g_set_prgname(kAppIdentifier);
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open a display; Scrivlet needs a graphical desktop session");
  }
  gdk_set_program_class(kAppIdentifier);
  gtk_window_set_default_icon_name(kAppIdentifier);
  auto handedOver = registerApplication();
  if (!handedOver) return std::unexpected(handedOver.error());
  if (*handedOver) return ShellExit::kHandedOver;
  if (options_.claimInstance) {
    if (auto claimed = options_.claimInstance(); !claimed) {
      showRefusal(claimed.error());
      return ShellExit::kRefused;
    }
  }

  loop_ = g_main_loop_new(nullptr, FALSE);
  watchTerminationSignals();
  // The rules compile while the window is built; they are added to the
  // page's view once compiled, from the main loop, by when it exists.
  installRequestFilter();
  buildWindow();

  // The start-up hook runs on a task of its own while the page loads; the
  // page's calls wait until it has run (and the request filter is in), so
  // the first of them finds the context set.
  ShellContext context{this, processors::Context{}};
  values_ = context.values;
  bridge_.submit([this, context = std::move(context)] {
    if (options_.onStartup) (void)guarded("The start-up hook", [&] { options_.onStartup(context); });
    postToMain([this] { readyForCalls(); });
  });

  g_main_loop_run(loop_);
  shutDown();
  return ShellExit::kQuit;
}

// Returns true when a copy already registered under the id was asked to
// show its window. Without a session bus GLib registers the application
// locally, and this copy goes on as the only one it knows of.
std::expected<bool, Error> GtkShell::registerApplication() {
  if (options_.applicationId.empty()) return false;
  if (!g_application_id_is_valid(options_.applicationId.c_str())) {
    return fail("invalid application id: " + options_.applicationId);
  }
  application_ = gtk_application_new(options_.applicationId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    logLine(std::string("Could not register on the session bus: ") +
            (error ? error->message : "unknown error"));
    if (error != nullptr) g_error_free(error);
    g_object_unref(std::exchange(application_, nullptr));
    return false;
  }
  if (g_application_get_is_remote(G_APPLICATION(application_))) {
    g_application_activate(G_APPLICATION(application_));
    // The request is queued on the bus connection; it must leave before
    // this process does.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_))) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return true;
  }
  g_signal_connect_swapped(application_, "activate",
                           G_CALLBACK(+[](GtkShell* self) { self->presentWindow(); }), this);
  return false;
}

// Another start of the application asked for the window.
void GtkShell::presentWindow() {
  if (window_ != nullptr && !closed_) {
    logLine("Another start of Scrivlet: showing this window");
    gtk_window_present(GTK_WINDOW(window_));
  } else if (refusalDialog_ != nullptr) {
    gtk_window_present(GTK_WINDOW(refusalDialog_));
  }
}

void GtkShell::showRefusal(const Refusal& refusal) {
  logLine(refusal.headline + " " + refusal.detail);
  refusalDialog_ = newMessageDialog(options_.title, refusal, GTK_MESSAGE_WARNING);
  gtk_dialog_run(GTK_DIALOG(refusalDialog_));
  gtk_widget_destroy(std::exchange(refusalDialog_, nullptr));
}

// A session that ends (logout, shutdown) or a terminal that closes sends
// one of these; each quits as the menu does, so the page's last edits are
// stored. GLib restores the default action when the sources are removed at
// shutdown, so a second signal after that ends a stuck process at once.
void GtkShell::watchTerminationSignals() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    signalSources_.push_back(g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          static_cast<GtkShell*>(data)->quitAfterTypedKeys();
          return G_SOURCE_CONTINUE;
        },
        this));
  }
}

void GtkShell::shutDown() {
  closed_ = true;
  for (const guint source : signalSources_) g_source_remove(source);
  signalSources_.clear();
  if (quitTimeout_ != 0) g_source_remove(std::exchange(quitTimeout_, 0));
  if (quitMarkerIdle_ != 0) g_source_remove(std::exchange(quitMarkerIdle_, 0));
  if (quitMarkerTimeout_ != 0) g_source_remove(std::exchange(quitMarkerTimeout_, 0));
  if (values_) values_->cancel();
  bridge_.close();
  if (options_.onShutdown) (void)guarded("The shutdown hook", [&] { options_.onShutdown(); });
  bridge_.stop();
  while (postedToMain_.load() > 0) g_main_context_iteration(nullptr, TRUE);
}

GtkShell::~GtkShell() {
  bridge_.stop();
  help_.reset();
  if (window_ != nullptr) gtk_widget_destroy(window_);
  if (icon_ != nullptr) g_object_unref(icon_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (application_ != nullptr) g_object_unref(application_);
}

void GtkShell::quit() {
  postToMain([this] { endRun(); });
}

void GtkShell::showHelp(const HelpTopic& topic) {
  postToMain([this, uri = fmt::format("{}/{}", kPageOrigin, helpPagePath(topic))] { help_->show(uri); });
}

// The page saves at most once a second, so ending the loop at once could
// lose the last second of typing. The page is asked to store what it holds
// first; a page that does not answer in time does not hold the application
// open.
// GTK runs a menu's accelerators before the focused widget sees the key,
// while the web view hands keys to the page one after the other, each once
// the one before it is done. So Ctrl+Q pressed right after typing would ask
// the page to store its text before the last keys had reached it. The quit
// key goes to the page first instead, queued behind those keys; the page
// does not use it, so the web view hands it back (the same event again),
// and then the accelerator runs.
bool GtkShell::quitKeyToPageFirst(GdkEventKey* event) {
  const bool quitKey =
      (event->state & GDK_CONTROL_MASK) != 0 && gdk_keyval_to_lower(event->keyval) == GDK_KEY_q;
  if (!quitKey || gtk_window_get_focus(GTK_WINDOW(window_)) != GTK_WIDGET(view_)) return false;
  if (event->time == quitKeyAtPage_) return false;  // back from the page: the accelerator's turn
  quitKeyAtPage_ = event->time;
  return gtk_window_propagate_key_event(GTK_WINDOW(window_), event) != FALSE;
}

// A termination signal takes the quit key's road: keys typed just before
// it may still wait in the web view's queue, and the page would store its
// text without them. So a quit key of our own is queued behind them, and
// the run ends when the page hands it back (in the window's key handler).
// It is queued only once the keys the display has already sent are
// handled: those come in one at a time, ahead of idle work. A page that
// never hands the key back does not hold the application open.
void GtkShell::quitAfterTypedKeys() {
  if (quitting_ || quitMarkerIdle_ != 0 || quitMarkerSent_) return;
  constexpr guint kQueuedKeysGraceMs = 3000;
  quitMarkerTimeout_ = g_timeout_add(
      kQueuedKeysGraceMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShell*>(data);
        self->quitMarkerTimeout_ = 0;
        logLine("The page did not take the keys typed before the signal in time; quitting without them");
        self->endRun();
        return G_SOURCE_REMOVE;
      },
      this);
  if (GdkDisplay* display = gdk_display_get_default(); display != nullptr) gdk_display_sync(display);
  quitMarkerIdle_ = g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShell*>(data);
        self->quitMarkerIdle_ = 0;
        self->sendQuitMarkerKey();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkShell::sendQuitMarkerKey() {
  if (quitting_) return;
  GdkWindow* target = view_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(view_)) : nullptr;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr;
  if (target == nullptr || keyboard == nullptr) {
    endRun();  // no page has had keys yet
    return;
  }
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(target));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = GDK_CONTROL_MASK;
  event->key.keyval = GDK_KEY_q;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_q, &keys, &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(event, keyboard);
  quitMarkerSent_ = true;
  // Straight to the view, not through the window: this one is known to be
  // ours when it comes back.
  gtk_widget_event(GTK_WIDGET(view_), event);
  gdk_event_free(event);
}

void GtkShell::endRun() {
  if (quitting_) return;
  quitting_ = true;
  if (quitMarkerTimeout_ != 0) g_source_remove(std::exchange(quitMarkerTimeout_, 0));
  if (options_.onClosing && window_ != nullptr) {
    options_.onClosing(restoredWidth_, restoredHeight_, gtk_window_is_maximized(GTK_WINDOW(window_)));
  }
  constexpr guint kFlushGraceMs = 2000;
  quitTimeout_ = g_timeout_add(
      kFlushGraceMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShell*>(data);
        self->quitTimeout_ = 0;
        g_main_loop_quit(self->loop_);
        return G_SOURCE_REMOVE;
      },
      this);
  callOnPage("if (window.__scrivletFlush) await window.__scrivletFlush();", nullptr,
             [this] { g_main_loop_quit(loop_); });
}

// --- Window ---------------------------------------------------------------

void GtkShell::buildWindow() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Known to the application, the window carries its id for the desktop.
  if (application_ != nullptr) gtk_window_set_application(GTK_WINDOW(window_), application_);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  if (options_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  // The size to remember is the one the window has when not maximised.
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget* window, GdkEvent*, GtkShell* self) -> gboolean {
                     if (!gtk_window_is_maximized(GTK_WINDOW(window))) {
                       gtk_window_get_size(GTK_WINDOW(window), &self->restoredWidth_, &self->restoredHeight_);
                     }
                     return FALSE;
                   }),
                   this);
  // Decoding the large icon takes a while and nothing on screen needs it
  // yet: a worker does it while the window and the page come up.
  bridge_.submit([this] {
    GdkPixbuf* icon = gtk::pixbufFromPng(options_.about.iconPng);
    if (icon == nullptr) return;
    auto held = std::shared_ptr<GdkPixbuf>(icon, g_object_unref);
    postToMain([this, held] {
      if (icon_ == nullptr) icon_ = GDK_PIXBUF(g_object_ref(held.get()));  // About may have decoded it first
      gtk_window_set_icon(GTK_WINDOW(window_), icon_);
    });
  });
  g_signal_connect(window_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, GtkShell* self) -> gboolean {
                     if (self->quitMarkerSent_ && event->send_event != 0 && event->keyval == GDK_KEY_q &&
                         event->time == GDK_CURRENT_TIME) {
                       // A signal's quit key, back from the page behind every key typed before it.
                       self->endRun();
                       return TRUE;
                     }
                     return self->quitKeyToPageFirst(event) ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect_swapped(window_, "delete-event", G_CALLBACK(+[](GtkShell* self) -> gboolean {
                             self->endRun();
                             return TRUE;  // the window is destroyed with the shell
                           }),
                           this);

  view_ = buildWebView();
  // The web process starts while the rest of the window is built.
  webkit_web_view_load_uri(view_, kPageUri.data());
  help_ = std::make_unique<gtk::HelpWindow>(gtk::HelpWindow::Options{
      .context = webkit_web_view_get_context(view_),
      .background = gdkColor(options_.background),
      .quit = [this] { endRun(); },
  });

  GtkAccelGroup* accelGroup = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelGroup);
  gtk::MenuActions actions{
      .appName = options_.title,
      .about =
          [this] {
            if (icon_ == nullptr) icon_ = gtk::pixbufFromPng(options_.about.iconPng);  // not decoded yet
            gtk::showAboutDialog(GTK_WINDOW(window_), options_.about, icon_);
          },
      .quit = [this] { endRun(); },
      .edit = [this](const char* command) { webkit_web_view_execute_editing_command(view_, command); },
      .minimize = [this] { gtk_window_iconify(GTK_WINDOW(window_)); },
      .zoom =
          [this] {
            if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
              gtk_window_unmaximize(GTK_WINDOW(window_));
            } else {
              gtk_window_maximize(GTK_WINDOW(window_));
            }
          },
      .fullScreen =
          [this] {
            GdkWindow* gdkWindow = gtk_widget_get_window(window_);
            if (gdkWindow != nullptr &&
                (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
              gtk_window_unfullscreen(GTK_WINDOW(window_));
            } else {
              gtk_window_fullscreen(GTK_WINDOW(window_));
            }
          },
  };
  GtkWidget* menuBar = gtk::buildMenuBar(options_.menuBar, actions, accelGroup);
  g_object_unref(accelGroup);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// Serves the embedded files; everything else is a 404.
void servePageFile(WebKitURISchemeRequest* request, gpointer data) {
  const auto* files = static_cast<const std::span<const PageFile>*>(data);
  const PageFile* file = bridge::findPageFile(*files, webkit_uri_scheme_request_get_uri(request));
  GInputStream* stream = file != nullptr
                             ? g_memory_input_stream_new_from_data(
                                   file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr)
                             : g_memory_input_stream_new();
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, file != nullptr ? static_cast<gint64>(file->bytes.size()) : 0);
  if (file != nullptr) {
    webkit_uri_scheme_response_set_content_type(response, bridge::mimeTypeFor(file->path).data());
  } else {
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Only our page may be shown: any other address, in the window or in a
// frame, and every new window, is refused.
gboolean decidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer /*data*/) {
  return gtk::keepNavigationTo(decision, type, isPageUri, "Refused to open ");
}

WebKitWebView* GtkShell::buildWebView() {
  // Ephemeral: the page keeps nothing in the browser's own storage, so
  // nothing is written outside the buffer store.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (auto extensionDir = gtk::pageExtensionDir()) {
    webkit_web_context_set_web_extensions_directory(context, extensionDir->c_str());
    pageExtension_ = true;
  }
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      context, kPageScheme.data(),
      +[](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<GtkShell*>(self)->onSchemeRequest(request);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme.data());

  WebKitSettings* settings = gtk::newPageSettings();

  WebKitUserContentManager* content = webkit_user_content_manager_new();

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                            settings, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(context);

  // Drawn as given: with a low alpha the window's own (theme) background
  // shows through wherever the page leaves its background unpainted.
  const GdkRGBA background = gdkColor(options_.background);
  webkit_web_view_set_background_color(view, &background);

  g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
  if (!options_.defaultContextMenu) {
    g_signal_connect(view, "context-menu", G_CALLBACK(+[]() -> gboolean { return TRUE; }), nullptr);
  }
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* terminated, WebKitWebProcessTerminationReason reason) {
                     if (reason != WEBKIT_WEB_PROCESS_CRASHED) return;
                     // The buffer on disk is at most a second behind: start the page again.
                     logLine("The page's process crashed; reloading the page");
                     webkit_web_view_load_uri(terminated, kPageUri.data());
                   }),
                   nullptr);
  return view;
}

// Blocks every request that does not go to our page's own files, as a
// second wall behind the page's Content-Security-Policy. The rules are
// compiled by WebKit into a cache directory while the page's own files
// load, which the rules let through anyway; the page's calls, and with
// them anything of the user's, wait until the rules are in. When compiling
// fails the calls go on, guarded by the policy and the navigation check
// alone.
constexpr std::string_view kRequestRules = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^scrivlet://app/"}, "action": {"type": "ignore-previous-rules"}}
])";

void GtkShell::installRequestFilter() {
  gchar* dir = g_build_filename(g_get_user_cache_dir(), kAppIdentifier, "request-filter", nullptr);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(dir);
  g_free(dir);
  GBytes* rules = g_bytes_new_static(kRequestRules.data(), kRequestRules.size());
  webkit_user_content_filter_store_save(
      store, "page-only", rules, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        GError* error = nullptr;
        WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
        if (filter != nullptr) {
          webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(self->view_),
                                                 filter);
          if (!self->closed_) self->help_->setRequestFilter(filter);
          webkit_user_content_filter_unref(filter);
        } else {
          logLine(std::string("Could not set up the request filter: ") +
                  (error ? error->message : "unknown error"));
          if (!self->closed_) self->help_->setRequestFilter(nullptr);
        }
        if (error != nullptr) g_error_free(error);
        if (!self->closed_) self->readyForCalls();
      },
      this);
  g_bytes_unref(rules);
  g_object_unref(store);
}

void GtkShell::readyForCalls() {
  if (--waitingBeforeCalls_ == 0) bridge_.open();
}

// --- Bridge ---------------------------------------------------------------

void GtkShell::onSchemeRequest(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(kPageOrigin) || !uri.substr(kPageOrigin.size()).starts_with(kBridgePath)) {
    servePageFile(request, &options_.pageFiles);
    return;
  }
  // Only the page in our own window talks to the back end; the bridge
  // refuses the rest. Until both walls stand (the start-up hook and the
  // request filter) it holds the requests, the stored buffer least of all
  // reaching the page before.
  const char* pageUri = webkit_web_view_get_uri(view_);
  auto stream =
      std::shared_ptr<GInputStream>(webkit_uri_scheme_request_get_http_body(request), [](GInputStream* s) {
        if (s != nullptr) g_object_unref(s);
      });
  bridge_.request(bridge::PageRequest{
      .what = std::string(uri.substr(kPageOrigin.size() + kBridgePath.size())),
      .fromMainView = webkit_uri_scheme_request_get_web_view(request) == view_ && pageUri != nullptr &&
                      isPageUri(pageUri),
      .post = std::string_view(webkit_uri_scheme_request_get_http_method(request)) == "POST",
      .body = [stream = std::move(stream)] { return gtk::readBody(stream.get()); },
      .reply = std::make_shared<gtk::Answer>(request),
  });
}

void GtkShell::dispatchOnPage(const std::string& name, bridge::PageValue value, std::function<void()> done) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "name", stringVariant(name));
  g_variant_builder_add(&arguments, "{sv}", "raw", g_variant_new_int32(value.raw ? 1 : 0));
  g_variant_builder_add(&arguments, "{sv}", "value", stringVariant(value.text));
  callOnPage("window.__scrivletBridge.dispatch(name, raw === 1 ? value : JSON.parse(value));",
             g_variant_builder_end(&arguments), std::move(done));
}

void GtkShell::takeOnPage(const std::string& name, std::uint64_t ticket, std::function<void()> done) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "name", stringVariant(name));
  g_variant_builder_add(&arguments, "{sv}", "ticket", g_variant_new_uint64(ticket));
  callOnPage("return window.__scrivletBridge.take(name, ticket);", g_variant_builder_end(&arguments),
             std::move(done));
}

// Only the frame's descriptor goes: the web process maps the same memory.
void GtkShell::handOver(std::uint64_t ticket, const bridge::HeldFrame& held) {
  // Every frame the bridge holds was written by holdFrame().
  const auto& frame = static_cast<const gtk::SharedFrame&>(held);
  if (!pageExtension_ || frame.fd() < 0) return;
  GUnixFDList* fds = g_unix_fd_list_new();
  GError* error = nullptr;
  const gint index = g_unix_fd_list_append(fds, frame.fd(), &error);  // a copy of the descriptor
  if (index >= 0) {
    GVariant* parameters = g_variant_new(gtk::kFrameParameters, static_cast<guint64>(ticket), index);
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new_with_fd_list(gtk::kFrameMessage.data(), parameters, fds), nullptr,
        nullptr, nullptr);
  } else {
    // The page fetches the value instead.
    logLine(std::string("Could not hand a large value to the page's extension: ") + error->message);
    g_error_free(error);
  }
  g_object_unref(fds);
}

// --- Main-thread hand-over ------------------------------------------------

void GtkShell::postToMain(std::function<void()> fn) {
  ++postedToMain_;
  gtk::invokeOnMain([this, fn = std::move(fn)] {
    if (!closed_) fn();
    --postedToMain_;
  });
}

void GtkShell::callOnPage(const char* body, GVariant* arguments, std::function<void()> done) {
  GAsyncReadyCallback callback = nullptr;
  gpointer data = nullptr;
  if (done) {
    data = new std::function<void()>(std::move(done));
    callback = [](GObject* source, GAsyncResult* result, gpointer held) {
      std::unique_ptr<std::function<void()>> taken(static_cast<std::function<void()>*>(held));
      GError* error = nullptr;
      JSCValue* value =
          webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
      if (value != nullptr) g_object_unref(value);
      if (error != nullptr) {
        // The page did not take it (it was still loading, say).
        logLine(std::string("The page did not take a message: ") + error->message);
        g_error_free(error);
        return;
      }
      (*taken)();
    };
  }
  webkit_web_view_call_async_javascript_function(view_, body, -1, arguments, nullptr, nullptr, nullptr,
                                                 callback, data);
}

}  // namespace

std::expected<ShellExit, Error> runGtkShell(WindowOptions options) {
  GtkShell shell(std::move(options));
  return shell.run();
}

bool showStartupError(const std::string& title, const Refusal& message) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GtkWidget* dialog = newMessageDialog(title, message, GTK_MESSAGE_ERROR);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return true;
}

}  // namespace app
