#pragma once

// The page's own origin: the addresses the window serves its page from,
// and the only ones it trusts with the bridge. Kept apart from the page
// files so that the page's extension, built on its own, shares them.

#include <string_view>

namespace app::bridge {

inline constexpr std::string_view kPageScheme = "scrivlet";
inline constexpr std::string_view kPageOrigin = "scrivlet://app";
inline constexpr std::string_view kPageUri = "scrivlet://app/index.html";
inline constexpr std::string_view kHelpPageUri = "scrivlet://app/help.html";

// True for addresses of our page: "scrivlet://app/" and below.
constexpr bool isPageUri(std::string_view uri) {
  return uri.starts_with(kPageOrigin) && uri.size() > kPageOrigin.size() && uri[kPageOrigin.size()] == '/';
}

}  // namespace app::bridge
