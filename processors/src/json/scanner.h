#pragma once

// The JSON scanner lives in the text layer, where the Tesk json module reads
// with it too; the processors keep calling it by its name here.

#include "json/syntax_error.h"
#include "text/json_scanner.h"

namespace processors::json {

using text::json::kMaxDepth;
using text::json::kMaxTreeDepth;
using text::json::Scanner;

}  // namespace processors::json
