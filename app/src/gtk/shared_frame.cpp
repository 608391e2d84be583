#include "shared_frame.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/logger.h"

namespace app::gtk {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Copies the frame into a new sealed memory file; returns its descriptor,
// or -1 (with the reason logged) when that cannot be done. The bytes are
// written rather than copied into a mapping: a fresh writable mapping
// takes a page fault for every page, which costs ten times the copy.
int sealedCopy(const bridge::RawFrameParts& parts) {
  const int fd = memfd_create("scrivlet-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    logLine(std::string("No shared memory for a large value: ") + std::strerror(errno));
    return -1;
  }
  bool written = writeAll(fd, parts.head);
  for (const auto& text : parts.strings) written = written && writeAll(fd, text);
  if (!written || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    logLine(std::string("No shared memory for a large value: ") + std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::shared_ptr<const SharedFrame> SharedFrame::write(const bridge::RawFrameParts& parts) {
  std::shared_ptr<SharedFrame> frame(new SharedFrame());
  const std::size_t size = parts.size();
  // An empty mapping cannot be made; a frame is never empty anyway.
  const int fd = size > 0 ? sealedCopy(parts) : -1;
  void* mapped = fd >= 0 ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (mapped != MAP_FAILED) {
    frame->fd_ = fd;
    frame->mapped_ = mapped;
    frame->size_ = size;
    return frame;
  }
  if (fd >= 0) close(fd);
  frame->held_.resize(size);
  parts.copyTo(frame->held_.data());
  return frame;
}

SharedFrame::~SharedFrame() {
  if (mapped_ != nullptr) munmap(mapped_, size_);
  if (fd_ >= 0) close(fd_);
}

std::string_view SharedFrame::bytes() const {
  if (mapped_ != nullptr) return {static_cast<const char*>(mapped_), size_};
  return held_;
}

}  // namespace app::gtk
