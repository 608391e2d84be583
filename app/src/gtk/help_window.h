#pragma once

// The help view: a window of its own beside the main one, holding a second
// web view that shows the help page (help.html) out of the same embedded
// files, under the same rules as the main page: the same web context (so
// the same scheme handler and nothing stored), the same settings, the same
// request filter, and navigation to nothing but the help page itself. It
// is read-only: its content manager has no script message handler, so the
// page in it cannot call the back end.
//
// The window is made on the first show() and reused while it is open; a
// show() then only moves the page to the new topic (a change of the
// address's fragment, which the page follows without loading again) and
// brings the window to the front. Closing it destroys it, and its web
// process with it. Main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace app::gtk {

class HelpWindow {
 public:
  struct Options {
    WebKitWebContext* context = nullptr;  // the main view's, which registers our scheme
    GdkRGBA background{};
    std::function<void()> quit;  // Ctrl+Q in the help window
  };

  explicit HelpWindow(Options options);
  ~HelpWindow();
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // Shows the help page at `uri` (an address of the help page), making the
  // window if it is not open. Until the request filter has been settled,
  // the page is not loaded yet: it loads when the filter comes.
  void show(const std::string& uri);

  // The request filter of our pages once compiled, or null when it could
  // not be: from then on, pages load (with the filter when there is one).
  void setRequestFilter(WebKitUserContentFilter* filter);

  static constexpr const char* kTitle = "Scrivlet Help";

 private:
  void build();
  void load(const std::string& uri);
  void followPageTitle();

  Options options_;
  GtkWidget* window_ = nullptr;  // null while closed
  WebKitWebView* view_ = nullptr;
  bool filterSettled_ = false;
  WebKitUserContentFilter* filter_ = nullptr;  // owned reference, or null
  std::optional<std::string> pending_;         // the address to load once the filter is settled
};

}  // namespace app::gtk
