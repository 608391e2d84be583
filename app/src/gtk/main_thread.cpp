#include "main_thread.h"

#include <glib.h>

#include <memory>

namespace app::gtk {

void invokeOnMain(std::function<void()> fn) {
  auto* held = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace app::gtk
