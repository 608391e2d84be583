#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace app {

// Protocol records keep their keys in the order they are written.
using Json = nlohmann::ordered_json;

// The JSON text of a value. Texts that are not valid UTF-8 (a decoded
// binary, say) cannot travel as JSON strings; their stray bytes become
// U+FFFD instead of failing the whole message.
inline std::string toJsonText(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace app
