#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace cli {

// All of standard input, or the system's message.
std::expected<std::string, std::string> readStandardInput();
// Writes every byte; false when the output is gone.
bool writeAll(int fd, std::string_view bytes);

}  // namespace cli
