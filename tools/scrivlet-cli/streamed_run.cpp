#include "streamed_run.h"

#include "app/task_barrier.h"
#include "chunked_run.h"
#include "io.h"
#include "processors/streamed.h"

namespace cli {

int runStreamed(const processors::TextProcessor& processor) {
  using processors::ChunkedFailure;
  const processors::Context ctx;
  // The barrier of the service's own runs: a failed allocation on a huge
  // input is reported like any failure of the processor.
  auto ran = app::guarded(processor.key, [&]() -> std::expected<void, ChunkedFailure> {
    auto input = readStandardInput();
    if (!input)
      return std::unexpected(ChunkedFailure{ChunkedFailure::Stage::reading, {std::move(input.error())}});
    processors::OutputSink sink(writeStandardOutput);
    if (auto done = processor.streamed(ctx, *input, sink); !done) return done;
    return sink.finish();
  });
  return piecesOutcome("Error running filter", ran);
}

}  // namespace cli
