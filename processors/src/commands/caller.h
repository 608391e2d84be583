#pragma once

// What cmds:run hands on to the processor it runs: the evaluation that
// called it, so that a user command run from a script is cancelled with
// that script and counted one level deeper.

#include "processors/context.h"
#include "tesk/context.h"

namespace processors {

struct ScriptCaller {
  tesk::Context evaluation;
  int depth = 0;  // the user-command depth of the calling interpreter
};

inline constexpr const char* kScriptCallerKey = "processors.commands.caller";

}  // namespace processors
