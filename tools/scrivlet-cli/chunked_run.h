#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/error.h"
#include "processors/processor.h"

namespace cli {

// `run` for a processor with a chunked form: standard input is read and
// written in pieces of bounded size instead of as one text, with the
// service's wording for failures. Returns the exit status.
int runChunked(const processors::TextProcessor& processor, const std::optional<std::string>& answer);

// A processor's writer to standard output.
std::expected<void, processors::Error> writeStandardOutput(std::string_view bytes);

// The exit status of a run whose output went out in pieces, with its
// failure reported: a processor's after prefix ("Error running filter"),
// standard input's after the tool's name, and none when standard output
// is gone, as there is no one to tell.
int piecesOutcome(std::string_view prefix,
                  const std::expected<std::expected<void, processors::ChunkedFailure>, app::Error>& ran);

}  // namespace cli
