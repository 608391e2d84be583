/* The anchor of the desktop benchmarks: the least a WebKitGTK program
 * does, one 800x600 window whose web view loads an empty page.
 *
 * With an argument, the name of a text file, the page is a plain textarea
 * instead, filling the window, and the page fetches the file's text from
 * a scheme of the program's own ("bare://app/text") and sets it as the
 * textarea's value: the least a program does to show a stored text in a
 * web view.
 *
 * When BARE_WEBVIEW_TRACE_FILE is set, "<milliseconds since the epoch>
 * ready" is appended to it once the page has finished loading, or, with a
 * file, once the text is in the textarea: the same signal Scrivlet gives
 * when its page is up with its stored buffer. The textarea then has the
 * focus, and after changes typed into it the page appends "<milliseconds>
 * painted <n> ok" once the frame that shows them has been rendered, n
 * counting the changes shown so far: the line Scrivlet's page traces, so
 * that typing is timed the same way in both.
 *
 * Build: cc -O2 bare_webview.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *text_file = NULL;

static void trace_line(const char *line) {
  const char *path = getenv("BARE_WEBVIEW_TRACE_FILE");
  if (path == NULL || *path == '\0') return;
  FILE *out = fopen(path, "a");
  if (out == NULL) return;
  fprintf(out, "%s\n", line);
  fclose(out);
}

static void trace_ready(void) {
  char line[64];
  snprintf(line, sizeof line, "%lld ready", (long long)(g_get_real_time() / 1000));
  trace_line(line);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED && text_file == NULL) trace_ready();
}

/* The page's word: "set" once the text is in, else a painted line. */
static void on_page_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager;
  (void)data;
  char *message = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  if (strcmp(message, "set") == 0) {
    trace_ready();
  } else {
    trace_line(message);
  }
  g_free(message);
}

/* Serves the file's text as bare://app/text, and the page as bare://app/page. */
static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GError *error = NULL;
  gchar *contents = NULL;
  gsize length = 0;
  const char *type = "text/plain; charset=utf-8";
  if (g_strcmp0(webkit_uri_scheme_request_get_uri(request), "bare://app/text") == 0) {
    if (!g_file_get_contents(text_file, &contents, &length, &error)) {
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
  } else {
    contents = g_strdup(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;height:100%}"
        "textarea{box-sizing:border-box;width:100%;height:100%;border:0}</style></head>"
        "<body><textarea></textarea><script>"
        "const area = document.querySelector('textarea');"
        "const post = (m) => window.webkit.messageHandlers.bare.postMessage(m);"
        "fetch('text').then(r => r.text()).then(t => { area.value = t; area.focus(); post('set'); });"
        "let waiting = 0, painted = 0;"
        "const afterFrame = new MessageChannel();"
        "afterFrame.port1.onmessage = () => {"
        "painted += waiting; waiting = 0; post(`${Date.now()} painted ${painted} ok`); };"
        "area.addEventListener('input', () => {"
        "if (++waiting === 1) requestAnimationFrame(() => afterFrame.port2.postMessage(null)); });"
        "</script></body></html>");
    length = strlen(contents);
    type = "text/html";
  }
  GInputStream *stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)length);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc > 1) text_file = argv[1];
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget *view;
  if (text_file != NULL) {
    WebKitWebContext *context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                 "bare");
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "bare");
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_page_message), NULL);
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                   NULL));
    g_object_unref(content);
    g_object_unref(context);
  } else {
    view = webkit_web_view_new();
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  if (text_file != NULL) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/page");
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!DOCTYPE html><html><body></body></html>", NULL);
  }
  gtk_main();
  return 0;
}
