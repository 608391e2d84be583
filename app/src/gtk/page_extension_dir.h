#pragma once

#include <optional>
#include <string>

namespace app::gtk {

// The directory WebKit loads the page's extension from: beside the
// program's own file, by the relative path the build gives (the same in the
// build tree as installed). Nothing when the extension is not there, as in
// sanitizer builds: the page then does without it.
std::optional<std::string> pageExtensionDir();

}  // namespace app::gtk
