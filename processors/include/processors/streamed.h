#pragma once

// Writing the output of a processor that needs its whole text.
//
// Sorting and de-duplication cannot write a line before they have seen the
// last one, so they do not stream (chunked.h). Their output, though, is
// made in order, piece after piece. Such a processor offers a
// StreamedFilter beside its whole-text form: it puts its output into an
// OutputSink, which either gathers all of it in one string or hands it to
// a writer in blocks of about kOutputBlock bytes. A shell tool takes the
// second and never holds a second copy of the text; the whole-text form
// is the first, so the two cannot drift apart.
//
//   processors::OutputSink sink(write);          // blocks to a writer
//   auto done = processor.streamed(ctx, text, sink);
//   if (done) done = sink.finish();              // the last block
//
// A filter stops as soon as put() returns false (the writer failed) and
// returns sink.failure(); the output written until then stays written.

#include <cstddef>
#include <expected>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "processors/chunked.h"
#include "processors/context.h"

namespace processors {

inline constexpr std::size_t kOutputBlock = std::size_t{1} << 20;

class OutputSink {
 public:
  // Gathers the whole output in out.
  explicit OutputSink(std::string& out) : buffer_(out) {}
  // Hands the output to write in blocks of about block bytes.
  explicit OutputSink(ChunkedWrite write, std::size_t block = kOutputBlock)
      : buffer_(own_), write_(std::move(write)), block_(block) {}
  // The sink refers to its own buffer.
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Makes room for about size more bytes (all of them when gathering).
  void reserve(std::size_t size);
  // Appends bytes; false once the writer has failed.
  bool put(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() < block_ || flush();
  }
  bool put(char c) {
    buffer_.push_back(c);
    return buffer_.size() < block_ || flush();
  }
  // Writes what is held; the whole output when gathering stays where it is.
  std::expected<void, ChunkedFailure> finish() {
    if (flush()) return {};
    return std::unexpected(failure());
  }
  // The writer's failure, once put() or finish() has reported one.
  [[nodiscard]] ChunkedFailure failure() const { return {ChunkedFailure::Stage::writing, writeError_}; }

 private:
  bool flush();

  std::string own_;
  std::string& buffer_;
  ChunkedWrite write_;  // null when gathering
  std::size_t block_ = std::numeric_limits<std::size_t>::max();
  Error writeError_;
  bool failed_ = false;
};

// Runs the filter over all of text, putting its output into the sink; the
// processing failures are the whole-text form's.
using StreamedFilter = std::function<std::expected<void, ChunkedFailure>(
    const Context&, std::string_view text, OutputSink& out)>;

}  // namespace processors
