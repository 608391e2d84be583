#include "io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

std::expected<std::string, std::string> readStandardInput() {
  constexpr std::size_t kChunk = 1 << 20;
  // A file's size is known: read it into one buffer of that size (plus a
  // byte, to see the end) instead of growing one.
  std::size_t room = kChunk;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) room = static_cast<std::size_t>(st.st_size) + 1;
  std::string text;
  int failure = 0;
  for (bool atEnd = false; !atEnd && failure == 0; room = std::max(text.size() + kChunk, room * 2)) {
    // The new room is read into as it is, never zero-filled first: filling
    // it would touch every page of a large input once more.
    const std::size_t used = text.size();
    text.resize_and_overwrite(room, [&](char* data, std::size_t size) {
      std::size_t filled = used;
      while (filled < size) {
        const ssize_t n = ::read(STDIN_FILENO, data + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          failure = errno;
          break;
        }
        if (n == 0) {
          atEnd = true;
          break;
        }
        filled += static_cast<std::size_t>(n);
      }
      return filled;
    });
  }
  if (failure != 0) return std::unexpected(std::string("reading standard input: ") + std::strerror(failure));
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
