#pragma once

#include <cstring>
#include <string>

namespace tesk::modules {

// The system's text for an errno value, starting in lower case like the
// rest of the messages ("no such file or directory").
inline std::string errnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace tesk::modules
