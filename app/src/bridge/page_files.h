#pragma once

// Which embedded file answers a scrivlet:// address, and as what type.
// Only the exact paths of the embedded tree are served; there is no
// directory walking, no decoding of "..", and any other host or scheme is
// simply not found.

#include <optional>
#include <span>
#include <string_view>

#include "app/window_types.h"
#include "page_origin.h"

namespace app::bridge {

// True for the help page, with or without a fragment (no query): the one
// page the help view may show.
bool isHelpPageUri(std::string_view uri);

// The file an address names, or null. "scrivlet://app/" is index.html;
// a query or fragment is ignored.
const PageFile* findPageFile(std::span<const PageFile> files, std::string_view uri);

// The Content-Type of a file, by its extension.
std::string_view mimeTypeFor(std::string_view path);

}  // namespace app::bridge
