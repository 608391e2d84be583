/*
 * Creates the folder and any missing parents, then asks the desktop to open its file URI,
 * returning failures as text.
 */
#include "app/open_folder.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

namespace app {

std::expected<void, Error> openFolderWithDesktop(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail("cannot create it: " + ec.message());
  GError* error = nullptr;
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, &error), g_free);
  // A failed conversion leaves uri null and skips the launch, so error is set at most once.
  if (uri && g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) return {};
  std::string message = error != nullptr ? error->message : "it cannot be shown";
  if (error != nullptr) g_error_free(error);
  return fail(std::move(message));
}

}  // namespace app
