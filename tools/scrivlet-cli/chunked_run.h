#pragma once

#include <optional>
#include <string>

#include "processors/processor.h"

namespace cli {

// `run` for a processor with a chunked form: standard input is read and
// written in pieces of bounded size instead of as one text, with the
// service's wording for failures. Returns the exit status.
int runChunked(const processors::TextProcessor& processor, const std::optional<std::string>& answer);

}  // namespace cli
