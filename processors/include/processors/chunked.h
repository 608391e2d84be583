#pragma once

// Running a processor over a text that arrives in pieces: a shell pipe, or
// a file larger than memory.
//
// A processor whose output on a text is the concatenation of its outputs
// on consecutive pieces of it (cut where its definition allows: after a
// line break for the line-wise ones, at a multiple of three bytes for
// Base64 encoding, between characters for case mapping) offers a
// ChunkedStart beside its whole-text form. The run it starts is handed
// the text that is not consumed yet; step() consumes a prefix of it that
// ends at such a cut, appends that prefix's output, and says how long the
// prefix was. The caller keeps the rest and hands it again, with more
// text after it, on the next step. The last step is told so and consumes
// everything. What the steps append, concatenated, is byte for byte the
// whole-text output, and a failure is the one the whole-text run reports
// (a Base64 offset counts from the start of the whole text).
//
// The whole-text form of these processors is itself one last step over
// the whole text, so the two cannot drift apart.
//
//   auto run = processor.chunked(ctx, answer);   // null form: whole text only
//   std::size_t used = (*run)->step(ctx, pending, atEnd, out);
//
// pumpChunked() is the loop a shell tool wants: it reads into one buffer
// of bounded size, steps, writes, and moves the unconsumed tail to the
// front. Memory stays at the buffer plus one step's output, whatever the
// length of the text, unless a single line is longer than the buffer (the
// buffer then grows to hold it).

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "processors/context.h"
#include "processors/error.h"

namespace processors {

class ChunkedRun {
 public:
  virtual ~ChunkedRun() = default;

  // Consumes a prefix of text (all of it when last), appends its output to
  // out and returns the prefix's length. A run checks ctx.cancelled() as
  // it goes and fails with cancelledRun() when it is raised. After a
  // failure the run is not stepped again.
  virtual std::expected<std::size_t, Error> step(const Context& ctx, std::string_view text, bool last,
                                                 std::string& out) = 0;
};

// Starts a run; the answer is the prompted processor's (ignored by the
// others), and a refused answer fails as the processor's prompt does.
using ChunkedStart = std::function<std::expected<std::unique_ptr<ChunkedRun>, Error>(
    const Context&, const std::string& answer)>;

// Where a chunked run failed: the processor, or one of the two ends.
struct ChunkedFailure {
  enum class Stage { reading, processing, writing };
  Stage stage;
  Error error;
};

// Reads into the span and returns the bytes read, 0 at the end of the text.
using ChunkedRead = std::function<std::expected<std::size_t, Error>(std::span<char>)>;
using ChunkedWrite = std::function<std::expected<void, Error>(std::string_view)>;

inline constexpr std::size_t kChunkSize = std::size_t{128} << 10;

// Runs run over everything read returns, handing each step's output to
// write. Output written before a failure stays written.
std::expected<void, ChunkedFailure> pumpChunked(ChunkedRun& run, const Context& ctx, const ChunkedRead& read,
                                                const ChunkedWrite& write,
                                                std::size_t chunkSize = kChunkSize);

}  // namespace processors
