#include "io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {

std::expected<std::string, std::string> readStandardInput() {
  std::string text;
  constexpr std::size_t kChunk = 1 << 20;
  // A file's size is known: read it into one buffer of that size (plus a
  // byte, to see the end) instead of growing one.
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  while (true) {
    if (used == text.size()) text.resize(std::max(used + kChunk, text.size() * 2));
    const ssize_t n = ::read(STDIN_FILENO, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("reading standard input: ") + std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return text;
}

std::expected<std::size_t, std::string> readSomeInput(std::span<char> buffer) {
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR)
      return std::unexpected(std::string("reading standard input: ") + std::strerror(errno));
  }
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace cli
