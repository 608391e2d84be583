#pragma once

// The cancellation check of the processors' loops. Reading the flag is one
// atomic load, but the line loops take a few nanoseconds per line, so the
// flag is read on the first call and then on every 4096th: a raised flag
// stops a run within a few thousand lines.

#include <cstdint>

#include "processors/context.h"

namespace processors {

class CancelPoll {
 public:
  explicit CancelPoll(const Context& ctx) : ctx_(ctx) {}

  // True when the run should stop.
  bool operator()() { return (calls_++ & 4095) == 0 && ctx_.cancelled(); }

 private:
  const Context& ctx_;
  std::uint64_t calls_ = 0;
};

// The byte-wise loops (the codecs, case mapping) work in blocks of this
// many bytes and check the flag before each.
inline constexpr std::size_t kCancelBlock = std::size_t{64} << 10;

}  // namespace processors
