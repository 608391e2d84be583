#include "main_thread.h"

#include <glib.h>

#include <memory>

namespace app::gtk {

void invokeOnMain(std::function<void()> fn) {
  auto* held = new std::function<void()>(std::move(fn));
  // Always queued, never g_main_context_invoke: that runs the function on
  // the calling thread whenever the main loop happens not to hold the
  // context at that instant.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace app::gtk
