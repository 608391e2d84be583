#pragma once

// The process logger: one line per message on standard error, prefixed
// with the local date and time ("2026/12/15 14:03:59 message").

#include <string_view>

namespace app {

void logLine(std::string_view message);

}  // namespace app
