#pragma once

// The settings every web view of ours starts from: no developer tools, no
// file access, no windows opened by script, no swipe navigation. The main
// page's view and the help view share them, so that neither is looser.

#include <webkit2/webkit2.h>

namespace app::gtk {

// A new settings object; the caller owns the reference.
WebKitSettings* newPageSettings();

}  // namespace app::gtk
