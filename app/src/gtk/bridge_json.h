#pragma once

// JSON reading and writing for the bridge's messages, tuned for what
// crosses it: a few small records around very large strings (a whole
// buffer of many megabytes). Both directions move a string's plain runs in
// bulk instead of one character at a time, which makes a 10 MB message
// several times cheaper to read and write than the general-purpose library
// is; the values are the same Json the rest of the back end uses.
//
// Reading is strict RFC 8259 JSON with a nesting limit, so a hostile or
// broken message fails with a message instead of exhausting the stack.
// Writing replaces bytes that are not valid UTF-8 with U+FFFD (a decoded
// binary, say), as app::toJsonText does.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "app/error.h"
#include "app/json.h"

namespace app::gtk {

inline constexpr std::size_t kMaxJsonDepth = 256;

std::expected<Json, Error> parseJson(std::string_view text);

// Appends the JSON text of value to out.
void appendJson(std::string& out, const Json& value);

}  // namespace app::gtk
