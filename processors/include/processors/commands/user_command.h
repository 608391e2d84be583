#pragma once

// A command file (command_file.h) as a registry entry: key "user:NAME",
// the file's label and description; prompted when the file has a prompt
// header, a plain filter otherwise.
//
// Running. Each run evaluates the script in an interpreter of its own with
// the standard modules and cmds, the span's text as the pseudo-variable
// "." (each line of it, in each-line mode) and the prompt's answer as
// @answer. The value is rendered as "tesk-each-line" renders values (lines
// joined with "\n" in each-line mode) and replaces the span. A failure
// names the file, the line and the column: "tidy.tesk:2:7: ...".
//
// Cancelling. A run started by the host registers with the catalog, so a
// newer run cancels it, and it stops when the host's context is cancelled
// (the application quitting). A run started by cmds:run from a script is
// part of that script's evaluation: it stops when the caller is cancelled,
// and user commands calling each other stop, with a clear failure, past
// kMaxCommandNesting levels.

#include <memory>

#include "processors/commands/command_file.h"
#include "processors/processor.h"

namespace processors {

inline constexpr int kMaxCommandNesting = 100;

TextProcessor userCommand(std::shared_ptr<const CommandFile> file);

}  // namespace processors
