#pragma once

// Reads decimal floating-point text the way the C locale writes it,
// whatever locale the process runs in: the desktop toolkit adopts the
// user's locale at start-up, and with it a decimal comma that would make
// std::strtod stop at the point of "1.5".

#include <string_view>

namespace processors::json {

// The double nearest the text, as strtod in the C locale: out of range,
// ±infinity on overflow, the nearest subnormal or zero on underflow.
double readDouble(std::string_view text);

}  // namespace processors::json
