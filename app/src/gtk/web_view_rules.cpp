/*
 * Creates restricted view settings and judges where a view may navigate. In the policy check,
 * FALSE leaves the decision to WebKit, while a refusal ignores it and returns TRUE to mark it as
 * handled.
 */
#include "web_view_rules.h"

#include <string>

#include "app/logger.h"

namespace app::gtk {

WebKitSettings* newPageSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  return settings;
}

gboolean keepNavigationTo(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          bool (*allowed)(std::string_view uri), std::string_view refusal) {
  // This must precede the cast below, which fits just these two decision types.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A new window is refused even if its address would be accepted. A null address is refused
  // without calling allowed, as a string_view cannot be made from null.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && allowed(uri)) return FALSE;
  logLine(std::string(refusal) + (uri != nullptr ? uri : "(no address)"));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace app::gtk
