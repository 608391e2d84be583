/*
 * Finds the extension's directory from the running program's own location, and gives nothing when
 * that location cannot be read or the module is not a regular file there.
 */
#include "page_extension_dir.h"

#include <glib.h>

#include <memory>

#include "page_extension_protocol.h"

namespace app::gtk {

std::optional<std::string> pageExtensionDir() {
  // The link names the running program's file, so neither the working directory nor PATH matters.
  std::unique_ptr<gchar, decltype(&g_free)> program(g_file_read_link("/proc/self/exe", nullptr), g_free);
  if (program == nullptr) return std::nullopt;
  std::unique_ptr<gchar, decltype(&g_free)> programDir(g_path_get_dirname(program.get()), g_free);
  std::unique_ptr<gchar, decltype(&g_free)> dir(
      g_build_filename(programDir.get(), SCRIVLET_PAGE_EXTENSION_DIR, nullptr), g_free);
  std::unique_ptr<gchar, decltype(&g_free)> module(
      g_build_filename(dir.get(), kPageExtensionFile.data(), nullptr), g_free);
  if (!g_file_test(module.get(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;
  return std::string(dir.get());
}

}  // namespace app::gtk
