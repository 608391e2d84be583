#pragma once

// Files carried inside the program, generated at build time from the
// page's build output and the icon (app/cmake/embed_files.cmake).

#include <cstdint>
#include <span>

#include "app/window_types.h"

namespace app::embedded {

// The page's tree, index.html at its top.
std::span<const PageFile> pageFiles();
// The application icon: a 1024x1024 8-bit RGBA PNG.
std::span<const std::uint8_t> iconPng();

}  // namespace app::embedded
