// The operating system's file system and the buffered line reader.

#include "tesk/modules/file_system.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errno_text.h"
#include "text/file_descriptor.h"

namespace tesk::modules {
namespace {

class OsFile final : public ReadFile {
 public:
  OsFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  Result<size_t> read(char* buf, size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_.get(), buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      // A signal can interrupt the call before any data arrives; retrying keeps that from failing
      // the read. A result of 0 means the end of the file.
      if (errno != EINTR) return fail(fmt::format("read {}: {}", path_, errnoText(errno)));
    }
  }

 private:
  ::text::FileDescriptor fd_;
  std::string path_;
};

class OsFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<ReadFile>> open(const std::string& path) override {
    int fd;
    do {
      // O_CLOEXEC keeps the descriptor from being inherited by programs the process starts.
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(fmt::format("open {}: {}", path, errnoText(errno)));
    return std::make_unique<OsFile>(fd, path);
  }
};

}  // namespace

std::shared_ptr<FileSystem> osFileSystem() { return std::make_shared<OsFileSystem>(); }

// Returns false at the end of the file, and after that without reading again. The buffer needs
// free room on entry, because a read of zero bytes counts as the end.
Result<bool> LineReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  auto got = file_.read(buf_.data() + end_, buf_.size() - end_);
  if (!got) return std::unexpected(got.error());
  if (*got == 0) eof_ = true;
  end_ += *got;
  return *got > 0;
}

Result<LineReader::Status> LineReader::next(std::string& line, size_t limit) {
  line.clear();
  for (;;) {
    const char* start = buf_.data() + pos_;
    const size_t avail = end_ - pos_;
    const void* nl = std::memchr(start, '\n', avail);
    const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
    // Checked before appending, so line never grows past the limit. The newline counts towards it,
    // and a limit of 0 means none.
    if (limit > 0 && line.size() + take > limit) return Status::TooLong;
    line.append(start, take);
    pos_ += take;
    if (nl) return Status::Line;
    // The buffered bytes are all in line by now, so the whole buffer is free for the next read.
    pos_ = end_ = 0;
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    // Text without a final newline is still a line: "a\nb" gives "a\n", then "b", then End.
    if (!*more) return line.empty() ? Status::End : Status::Line;
  }
}

}  // namespace tesk::modules
