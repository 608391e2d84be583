#pragma once

// "template-each-line": asks for a template, then rewrites every line of
// the span with the template's output for that line.
//
// The answer is parsed once, when the user confirms it; a parse error fails
// the prompt before any text is touched. The prepared filter executes the
// template once per line (lines as readLines reads them, the line being the
// template's dot) and joins the results with "\n". The first execution
// failure fails the whole filter with the engine's message.

#include "processors/processor.h"

namespace processors {

TextProcessor templateEachLine();

}  // namespace processors
