#pragma once

#include "processors/processor.h"

namespace cli {

// `run` for a processor with a streamed form (sorting, de-duplication): it
// reads all of standard input, then writes its output in blocks as it is
// made instead of building it whole. Returns the exit status.
int runStreamed(const processors::TextProcessor& processor);

}  // namespace cli
