#pragma once

// JSON reading and writing for the headers of the bridge's frames
// (raw_frame.h); the values are the same Json the rest of the back end
// uses. Large strings no longer pass through here (the page lifts strings
// of 2048 UTF-16 units or more out of the JSON, the back end those of
// kRawFromBytes), so what it reads is small: 68 bytes for an answer to a
// prompt, 128 for a save of one typed key, 2.2 to 6.3 KB for a command on
// a selection just under the limit. On those, reading costs 8 to 67 us
// here against 13 to 252 us with the library's parser (1.7 to 4.6 times
// less, measured on a loaded machine): a saving too small to keep a reader
// of our own for.
//
// It stays for what the library does differently. A lone surrogate escape
// ("\ud800") reads as U+FFFD, as the page's own frames turn them, where
// the library fails the whole message: the page makes its strings well
// formed, but not object keys nor values nested deeper than it lifts, and
// a save or a command must not fail for half a character. Reading is strict
// RFC 8259 JSON with a nesting limit named in the message. Writing replaces
// bytes that are not valid UTF-8 with U+FFFD (a decoded binary, say), as
// app::toJsonText does.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "app/error.h"
#include "app/json.h"

namespace app::bridge {

inline constexpr std::size_t kMaxJsonDepth = 256;

std::expected<Json, Error> parseJson(std::string_view text);

// Appends the JSON text of value to out.
void appendJson(std::string& out, const Json& value);

}  // namespace app::bridge
