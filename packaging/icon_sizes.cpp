// Build tool: writes the application icon at the sizes of the desktop's icon
// theme, from the one large PNG the program embeds.
//
//   icon_sizes SOURCE.png OUTPUT_DIR SIZE...   writes OUTPUT_DIR/SIZE.png

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: icon_sizes SOURCE.png OUTPUT_DIR SIZE...\n");
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
  if (source == nullptr) {
    std::fprintf(stderr, "icon_sizes: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  int status = 0;
  for (int i = 3; i < argc && status == 0; ++i) {
    const int size = std::atoi(argv[i]);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
    const std::string path = std::string(argv[2]) + "/" + argv[i] + ".png";
    if (scaled == nullptr || !gdk_pixbuf_save(scaled, path.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "icon_sizes: %s: %s\n", path.c_str(),
                   error != nullptr ? error->message : "cannot scale");
      if (error != nullptr) g_error_free(error);
      status = 1;
    }
    if (scaled != nullptr) g_object_unref(scaled);
  }
  g_object_unref(source);
  return status;
}
