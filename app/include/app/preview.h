#pragma once

// The live preview of a prompted command: what an answer, still being
// typed, makes of a few lines, computed by the same code as the real run.
//
// A preview must never act on the world, so a Tesk answer runs in an
// interpreter of its own, made afresh for each preview, that holds only the
// modules without side effects (strs, lists, itrs, fns): a command of os,
// fs, csv, log, time or cmds is unknown there, and the preview says that it
// is not shown rather than running it. Its echo goes nowhere, and nothing
// it defines outlives the preview. Templates and regular expressions have
// no side effects and are previewed as they are. The user's own commands
// are never previewed: their scripts may use every module.

#include <memory>
#include <string>

#include "processors/context.h"
#include "processors/processor.h"

namespace tesk {
class Inst;
}

namespace app {

struct PreviewOutcome {
  std::string output;  // the lines' result, when it worked
  std::string error;   // or why there is none (the answer's error, say)
  std::string notice;  // or why none is shown when nothing is wrong
  bool cancelled = false;
};

// Runs the prompted processor's answer on the text with `values` (whose
// cancellation stops it), in a preview interpreter.
PreviewOutcome previewAnswer(const processors::FilterWithArg& prompted, const processors::Context& values,
                             const std::string& answer, std::string_view text);

}  // namespace app
