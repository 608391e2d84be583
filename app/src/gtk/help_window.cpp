#include "help_window.h"

#include <algorithm>
#include <utility>

#include "app/logger.h"
#include "page_files.h"
#include "web_view_rules.h"

namespace app::gtk {

namespace {

// A reading width for the references' text, and most of a small screen's height.
constexpr int kWidth = 780;
constexpr int kHeight = 720;
constexpr double kMostOfTheScreen = 0.9;

// The help page, at any of its topics, and nothing else: no other page of
// ours, no other address, no new window.
gboolean decideHelpPolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  return keepNavigationTo(decision, type, bridge::isHelpPageUri, "The help view refused to open ");
}

}  // namespace

HelpWindow::HelpWindow(Options options) : options_(std::move(options)) {}

HelpWindow::~HelpWindow() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
  if (filter_ != nullptr) webkit_user_content_filter_unref(filter_);
}

void HelpWindow::show(const std::string& uri) {
  if (window_ == nullptr) build();
  if (filterSettled_) {
    load(uri);
  } else {
    pending_ = uri;
  }
  gtk_window_present(GTK_WINDOW(window_));
}

void HelpWindow::setRequestFilter(WebKitUserContentFilter* filter) {
  if (filterSettled_) return;
  filterSettled_ = true;
  if (filter != nullptr) {
    filter_ = webkit_user_content_filter_ref(filter);
    if (view_ != nullptr) {
      webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view_), filter_);
    }
  }
  if (pending_ && view_ != nullptr) load(*pending_);
  pending_.reset();
}

void HelpWindow::build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), kTitle);
  int width = kWidth;
  int height = kHeight;
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    width = std::min(width, static_cast<int>(area.width * kMostOfTheScreen));
    height = std::min(height, static_cast<int>(area.height * kMostOfTheScreen));
  }
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, HelpWindow* self) {
                     self->window_ = nullptr;
                     self->view_ = nullptr;
                   }),
                   this);
  // Ctrl+W closes the help, Ctrl+Q quits as in the main window.
  g_signal_connect(window_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, HelpWindow* self) -> gboolean {
                     if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
                     const guint key = gdk_keyval_to_lower(event->keyval);
                     if (key == GDK_KEY_w) {
                       gtk_widget_destroy(self->window_);
                       return TRUE;
                     }
                     if (key == GDK_KEY_q && self->options_.quit) {
                       self->options_.quit();
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);

  // A content manager of its own, without the message handler of the main page's.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (filter_ != nullptr) webkit_user_content_manager_add_filter(content, filter_);
  WebKitSettings* settings = newPageSettings();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", options_.context, "settings",
                                       settings, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  webkit_web_view_set_background_color(view_, &options_.background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decideHelpPolicy), nullptr);
  g_signal_connect_swapped(view_, "notify::title",
                           G_CALLBACK(+[](HelpWindow* self) { self->followPageTitle(); }), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* terminated, WebKitWebProcessTerminationReason reason) {
                     if (reason != WEBKIT_WEB_PROCESS_CRASHED) return;
                     logLine("The help view's process crashed; reloading it");
                     webkit_web_view_reload(terminated);
                   }),
                   nullptr);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// An address of the same page with another fragment moves the page already
// shown (it follows its fragment); the same address shows it afresh.
void HelpWindow::load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

// "Tesk Reference – Scrivlet Help": the page names the document it shows.
void HelpWindow::followPageTitle() {
  if (window_ == nullptr) return;
  const char* title = webkit_web_view_get_title(view_);
  const std::string shown =
      title != nullptr && *title != '\0' ? std::string(title) + " \u2013 " + kTitle : std::string(kTitle);
  gtk_window_set_title(GTK_WINDOW(window_), shown.c_str());
}

}  // namespace app::gtk
