#pragma once

// An open file descriptor that is closed on every way out: the one owner of
// a descriptor in every layer (files read, locks held, pipes to a child).
//
//   text::FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!fd) return ...errno...;
//   ::read(fd.get(), ...);            // closed when fd goes
//
// Move-only: two owners would close the same number twice, the second time
// perhaps someone else's newer file.

#include <utility>

namespace text {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes fd over; a negative fd (a failed open) owns nothing.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and owns fd instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace text
