#include "text/file_descriptor.h"

#include <unistd.h>

namespace text {

void FileDescriptor::reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone
  // either way, and a retry could close a descriptor another thread just
  // opened under the same number.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace text
