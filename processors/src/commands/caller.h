#pragma once

// What cmds:run hands on to the processor it runs: the evaluation that
// called it, so that a user command run from a script is cancelled with
// that script, counted one level deeper, and given only the calls its
// caller has left (one budget for the whole chain of user commands).

#include <memory>
#include <string>

#include "processors/context.h"
#include "tesk/context.h"

namespace processors {

// How a user command run through cmds:run failed, for the command that ran
// it: a chain of commands failing one inside the other is then told once,
// "rec.tesk:2:1 (100 nested cmds:run): <the cause>", instead of with a
// position per level. Written by the inner run, read by the outer one.
struct NestedFailure {
  std::string message;    // what the inner run failed with, as returned
  std::string innermost;  // "rec.tesk:2:1": where the innermost command failed ("" when unknown)
  int nested = 0;         // cmds:run levels between the inner run and that failure
  std::string cause;      // the innermost failure, without its location
};

struct ScriptCaller {
  tesk::Context evaluation;
  int depth = 0;                           // the user-command depth of the calling interpreter
  int callsLeft = 0;                       // the Tesk calls the caller's evaluation may still nest
  std::shared_ptr<NestedFailure> failure;  // the caller's record of how its run failed
};

inline constexpr const char* kScriptCallerKey = "processors.commands.caller";
// Where a user command's interpreter keeps its NestedFailure, for cmds:run.
inline constexpr const char* kNestedFailureKey = "processors.commands.nested-failure";

}  // namespace processors
