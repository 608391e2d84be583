#pragma once

// The interactive prompt of the tesk runner: one instance for the session,
// entries continued while brackets, braces, parentheses or quotes are open,
// each value printed as the line processor renders it. Line editing and
// history come from a small terminal line editor (repl.cpp).

#include "tesk/inst.h"

namespace tesk_runner {

// Runs until end of input; returns the process exit status.
int runRepl(tesk::Inst& inst);

// True when text ends inside an open bracket, brace, parenthesis or quote,
// so the prompt should read another line before evaluating.
bool entryIsOpen(std::string_view text);

}  // namespace tesk_runner
