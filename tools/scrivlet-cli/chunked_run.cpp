#include "chunked_run.h"

#include <fmt/format.h>
#include <unistd.h>

#include <variant>

#include "app/task_barrier.h"
#include "io.h"
#include "processors/chunked.h"

namespace cli {

namespace {

using processors::ChunkedFailure;

int failed(std::string_view prefix, std::string_view message) {
  writeAll(STDERR_FILENO, fmt::format("{}: {}\n", prefix, message));
  return 1;
}

}  // namespace

int runChunked(const processors::TextProcessor& processor, const std::optional<std::string>& answer) {
  // The window words a failure by the processor's kind; so does the shell.
  const bool analyzer = std::holds_alternative<processors::TextAnalyzer>(processor.kind);
  const std::string_view prefix = analyzer ? "Error running analysis" : "Error running filter";
  const processors::Context ctx;

  // Nothing the processors throw (std::bad_alloc on a line too long for
  // memory, above all) leaves this barrier: it is reported like any other
  // failure of the processor, as the service reports it.
  auto ran = app::guarded(processor.key, [&]() -> std::expected<void, ChunkedFailure> {
    auto run = processor.chunked(ctx, answer.value_or(std::string()));
    if (!run)
      return std::unexpected(ChunkedFailure{ChunkedFailure::Stage::processing, std::move(run.error())});
    auto read = [](std::span<char> buffer) -> std::expected<std::size_t, processors::Error> {
      auto got = readSomeInput(buffer);
      if (!got) return processors::fail(std::move(got.error()));
      return *got;
    };
    auto pumped = processors::pumpChunked(**run, ctx, read, writeStandardOutput);
    if (!pumped) return pumped;
    // An analyser's message is a line of its own.
    if (analyzer && !writeAll(STDOUT_FILENO, "\n")) {
      return std::unexpected(ChunkedFailure{ChunkedFailure::Stage::writing, {"writing standard output"}});
    }
    return {};
  });
  return piecesOutcome(prefix, ran);
}

std::expected<void, processors::Error> writeStandardOutput(std::string_view bytes) {
  if (!writeAll(STDOUT_FILENO, bytes)) return processors::fail("writing standard output");
  return {};
}

int piecesOutcome(std::string_view prefix,
                  const std::expected<std::expected<void, processors::ChunkedFailure>, app::Error>& ran) {
  if (!ran) return failed(prefix, ran.error().message);
  if (*ran) return 0;
  const ChunkedFailure& failure = ran->error();
  switch (failure.stage) {
    case ChunkedFailure::Stage::processing:
      return failed(prefix, failure.error.message);
    case ChunkedFailure::Stage::reading:
      return failed("scrivlet-cli", failure.error.message);
    case ChunkedFailure::Stage::writing:
      return 1;
  }
  return 1;
}

}  // namespace cli
