#pragma once

// The rules every web view of ours follows, so that the main page's view
// and the help view are held alike and neither is looser: the settings
// they start from (no developer tools, no file access, no windows opened
// by script, no swipe navigation) and the check of where they may go.

#include <webkit2/webkit2.h>

#include <string_view>

namespace app::gtk {

// A new settings object; the caller owns the reference.
WebKitSettings* newPageSettings();

// For "decide-policy": lets a navigation go ahead only to an address that
// `allowed` accepts, and refuses every new window; a refusal is logged as
// `refusal` followed by the address.
gboolean keepNavigationTo(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          bool (*allowed)(std::string_view uri), std::string_view refusal);

}  // namespace app::gtk
