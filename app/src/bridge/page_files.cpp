/*
 * Matches page addresses against the embedded files by plain text comparison, and picks a content
 * type from a file's ending.
 */
#include "page_files.h"

#include <array>
#include <utility>

namespace app::bridge {

bool isHelpPageUri(std::string_view uri) {
  // The character after the address decides: "help.html#top" passes, "help.html?x" and
  // "help.html2" do not.
  return uri.starts_with(kHelpPageUri) &&
         (uri.size() == kHelpPageUri.size() || uri[kHelpPageUri.size()] == '#');
}

const PageFile* findPageFile(std::span<const PageFile> files, std::string_view uri) {
  if (!isPageUri(uri)) return nullptr;
  std::string_view path = uri.substr(kPageOrigin.size() + 1);
  if (auto end = path.find_first_of("?#"); end != std::string_view::npos) path = path.substr(0, end);
  if (path.empty()) path = "index.html";
  for (const auto& file : files) {
    // Points into the caller's span, so it is good only as long as those files are.
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::string_view mimeTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // Case counts: "A.PNG" gets the fallback type.
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace app::bridge
