#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// All of standard input, or the system's message.
std::expected<std::string, std::string> readStandardInput();
// One read of standard input into buffer: the bytes read, 0 at its end.
std::expected<std::size_t, std::string> readSomeInput(std::span<char> buffer);
// Writes every byte; false when the output is gone.
bool writeAll(int fd, std::string_view bytes);

}  // namespace cli
