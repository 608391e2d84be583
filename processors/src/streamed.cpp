#include "processors/streamed.h"

#include <algorithm>

namespace processors {

void OutputSink::reserve(std::size_t size) {
  // A block holds a little more than block_ bytes before it is written.
  const std::size_t room = write_ ? std::min(size, block_ + (block_ >> 4)) : size;
  buffer_.reserve(buffer_.size() + room);
}

bool OutputSink::flush() {
  if (failed_) return false;
  if (!write_ || buffer_.empty()) return true;
  if (auto wrote = write_(buffer_); !wrote) {
    failed_ = true;
    writeError_ = std::move(wrote.error());
    return false;
  }
  buffer_.clear();  // keeps its capacity for the next block
  return true;
}

}  // namespace processors
