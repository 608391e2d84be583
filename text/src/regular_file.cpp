/*
 * Opens a path and reads it whole into a string, turning each failed call or refused file into a
 * FileError with a finished message. readRegularFile takes its descriptor from openRegularFile,
 * which judges the kind of file on the descriptor and not on the path. The limit is then applied
 * twice: to the size fstat reports, before any room is reserved, and to the bytes that really
 * arrive.
 */
#include "text/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/large_text.h"
#include "text/quoting.h"

namespace text {

namespace {

std::string shown(const std::string& path) { return quoted(path, QuoteStyle::Message); }

FileError systemError(std::string_view op, const std::string& path, int err) {
  return FileError{.kind = FileError::Kind::System,
                   .code = err,
                   .message = std::string(op) + " " + shown(path) + ": " + std::strerror(err)};
}

const char* whatStandsThere(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

FileError tooLarge(const std::string& path, std::size_t maxBytes) {
  return FileError{.kind = FileError::Kind::TooLarge,
                   .code = EFBIG,
                   .message = shown(path) + " is larger than " + byteCountText(maxBytes) +
                              ", the most that is read of it"};
}

}  // namespace

std::string byteCountText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  // A unit is used just for exact multiples, the larger one first: 3 << 30 gives "3 GiB", 1536 <<
  // 20 gives "1536 MiB", and one byte more than a MiB gives "1048577 bytes".
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::expected<FileDescriptor, FileError> openRegularFile(const std::string& path, Links links) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
  FileDescriptor fd;
  do {
    fd.reset(::open(path.c_str(), flags));
  } while (!fd && errno == EINTR);
  if (!fd) return std::unexpected(systemError("open", path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(systemError("stat", path, errno));
  // Opening a folder for reading succeeds, so it has to be caught here; systemError supplies the
  // wording, and the kind is then changed.
  if (S_ISDIR(st.st_mode)) {
    FileError error = systemError("read", path, EISDIR);
    error.kind = FileError::Kind::NotRegular;
    return std::unexpected(std::move(error));
  }
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(FileError{
        .kind = FileError::Kind::NotRegular,
        .code = EINVAL,
        .message = shown(path) + " is " + whatStandsThere(st.st_mode) + ", not a file that can be read"});
  }
  return fd;
}

std::expected<std::string, FileError> readRegularFile(const std::string& path, std::size_t maxBytes,
                                                      Links links) {
  auto fd = openRegularFile(path, links);
  if (!fd) return std::unexpected(std::move(fd.error()));
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(systemError("stat", path, errno));
  // A negative size would turn into a huge number in the unsigned type.
  const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
  if (size > maxBytes) return std::unexpected(tooLarge(path, maxBytes));
  std::string text;
  reserveLarge(text, size);
  // The file may grow while it is read: the reads go on to its end, but
  // never more than one byte past the limit.
  char chunk[1 << 16];
  while (true) {
    // Cannot wrap around: the check at the end of each pass keeps text.size() at or below
    // maxBytes.
    const std::size_t left = maxBytes - text.size();
    // Near the limit one extra byte is asked for, to tell an exact fit from a longer file. With
    // maxBytes 10 and 10 bytes read, left is 0 and room is 1: a read of 0 means the file fits, a
    // read of 1 means it is too large.
    const std::size_t room = left < sizeof chunk ? left + 1 : sizeof chunk;
    const ssize_t n = ::read(fd->get(), chunk, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(systemError("read", path, errno));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > maxBytes) return std::unexpected(tooLarge(path, maxBytes));
  }
  return text;
}

}  // namespace text
