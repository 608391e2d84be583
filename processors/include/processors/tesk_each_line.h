#pragma once

// "tesk-each-line": asks for a Tesk expression, then replaces every line of
// the span with the expression's value for that line.
//
// The processor runs in the one interpreter the host attaches to the
// context at start-up (withTeskInst). Confirming an answer registers a new
// holder of the current line as the pseudo-variable "." and prepares a
// filter; the filter evaluates the expression once per line (lines as
// readLines reads them) in the interpreter's root scope, so variables set on
// one line are seen on the next and by later runs. Parsing is cached by the
// interpreter, so the text is not re-parsed line after line. Values are
// rendered as the interpreter renders results ("<nil>", [a b], map[k:v]) and
// joined with "\n". The first failing line fails the whole filter.
//
// Runs are serialised: a run holds the interpreter for a whole span. A
// newer confirmed answer cancels the run still going, and the context's own
// cancellation (the application quitting) cancels it too; evaluation checks
// between statements, and running programs and sleeps give up at once.

#include <memory>

#include "processors/processor.h"

namespace tesk {
class Inst;
}

namespace processors {

TextProcessor teskEachLine();

// The context with the interpreter "tesk-each-line" runs in.
Context withTeskInst(const Context& ctx, std::shared_ptr<tesk::Inst> inst);

}  // namespace processors
