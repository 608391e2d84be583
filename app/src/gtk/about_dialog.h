#pragma once

// The About dialog and the icon image it shares with the window.

#include <gtk/gtk.h>

#include <cstdint>
#include <span>

#include "app/window_types.h"

namespace app::gtk {

// The decoded PNG, or null when the bytes are not an image. The caller
// owns the reference.
GdkPixbuf* pixbufFromPng(std::span<const std::uint8_t> png);

void showAboutDialog(GtkWindow* parent, const AboutPanel& about, GdkPixbuf* icon);

}  // namespace app::gtk
