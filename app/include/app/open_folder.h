#pragma once

// Shows a folder in the desktop's file manager (the default handler of its
// URI), creating it first when it is missing. A failure says why, without
// the path.

#include <expected>
#include <string>

#include "app/error.h"

namespace app {

std::expected<void, Error> openFolderWithDesktop(const std::string& path);

}  // namespace app
