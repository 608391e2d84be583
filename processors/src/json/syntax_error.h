#pragma once

// The wording of JSON syntax errors and the decoding of string tokens live
// in the text layer (text/json_syntax.h), shared with the Tesk json module.

#include "text/json_syntax.h"

namespace processors::json {

using text::json::appendUnquoted;
using text::json::invalidCharacter;
using text::json::quoteChar;

}  // namespace processors::json
