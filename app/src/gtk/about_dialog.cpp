/*
 * Decodes a PNG into a pixbuf and shows a modal About dialog that uses such an image, scaled down,
 * as its logo.
 */
#include "about_dialog.h"

namespace app::gtk {

GdkPixbuf* pixbufFromPng(std::span<const std::uint8_t> png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader drops its own reference when it is released below, so the caller needs a separate
    // one.
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

void showAboutDialog(GtkWindow* parent, const AboutPanel& about, GdkPixbuf* icon) {
  GtkWidget* dialog = gtk_about_dialog_new();
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_title(GTK_WINDOW(dialog), about.title.c_str());
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about.title.c_str());
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(dialog), about.message.c_str());
  if (icon != nullptr) {
    // The full 1024-pixel image would fill the screen.
    GdkPixbuf* logo = gdk_pixbuf_scale_simple(icon, 128, 128, GDK_INTERP_BILINEAR);
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), logo);
    // The dialog holds its own reference to the logo.
    g_object_unref(logo);
  }
  // The function returns while the dialog is still open; a response, such as closing it, destroys
  // it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace app::gtk
