/* The anchor of the desktop benchmarks: the least a WebKitGTK program
 * does, one 800x600 window whose web view loads an empty page.
 *
 * When BARE_WEBVIEW_TRACE_FILE is set, "<milliseconds since the epoch>
 * ready" is appended to it once the page has finished loading, the same
 * signal Scrivlet gives when its page is up.
 *
 * Build: cc -O2 bare_webview.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char *path = getenv("BARE_WEBVIEW_TRACE_FILE");
  if (path == NULL || *path == '\0') return;
  FILE *out = fopen(path, "a");
  if (out == NULL) return;
  fprintf(out, "%lld ready\n", (long long)(g_get_real_time() / 1000));
  fclose(out);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget *view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!DOCTYPE html><html><body></body></html>", NULL);
  gtk_main();
  return 0;
}
