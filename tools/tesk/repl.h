#pragma once

// The interactive prompt of the tesk runner: one instance for the session,
// entries continued while brackets, braces, parentheses or quotes are open,
// each value printed as the line processor renders it, and ":help" for the
// commands and their entries in the reference. Line editing and
// history come from a small terminal line editor (repl.cpp).

#include <string>
#include <string_view>

#include "tesk/inst.h"

namespace tesk_runner {

// Runs until end of input; returns the process exit status.
int runRepl(tesk::Inst& inst);

// True when text ends inside an open bracket, brace, parenthesis or quote,
// so the prompt should read another line before evaluating.
bool entryIsOpen(std::string_view text);

// What a line starting with ":" prints when typed at the start of an entry:
// ":help" lists the commands, ":help NAME" shows one (help.h).
std::string promptCommand(tesk::Inst& inst, std::string_view line);

}  // namespace tesk_runner
