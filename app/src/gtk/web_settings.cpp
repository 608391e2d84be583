/*
 * Makes a new WebKit settings object with five features switched off and the rest left at WebKit's
 * defaults, and passes its reference to the caller.
 */
#include "web_settings.h"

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

}  // namespace app::gtk
