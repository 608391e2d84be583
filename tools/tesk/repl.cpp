/*
 * Runs the prompt loop: lines are gathered into an entry until entryIsOpen() finds it closed, then
 * evaluated in the one Inst, so definitions carry over to later entries. A failed evaluation is
 * printed to standard error and the loop goes on. A line starting with ":" goes to promptCommand()
 * instead, but only when no entry is under way.
 */
#include "repl.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "help.h"
#include "interrupt_watch.h"
#include "line_editor.h"
#include "tesk/command_names.h"

namespace tesk_runner {

// Brackets are counted, not matched by kind. A surplus closer makes the depth negative, which
// counts as closed, so the entry goes to the evaluator at once.
bool entryIsOpen(std::string_view text) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      // A backslash escapes only inside double quotes; '\' is a complete single-quoted text.
      if (quote == '"' && c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      // Brackets and quotes in a comment must not count: "{ # }" is still open.
      case '#':
        while (i < text.size() && text[i] != '\n') ++i;
        break;
      case '(':
      case '[':
      case '{':
        ++depth;
        break;
      case ')':
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return quote != 0 || depth > 0;
}

std::string promptCommand(tesk::Inst& inst, std::string_view line) {
  auto trim = [](std::string_view s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string_view::npos ? std::string_view() : s.substr(b, e - b + 1);
  };
  line = trim(line);
  // The space in the prefix keeps ":helpme" out; a bare ":help" leaves an empty name.
  if (line == ":help" || line.starts_with(":help ")) {
    return helpText(referenceText(), tesk::commandNames(inst), trim(line.substr(5)));
  }
  return "Unknown prompt command " + std::string(line) + ": :help lists the commands.\n";
}

int runRepl(tesk::Inst& inst) {
  // Ctrl+C while an entry runs cancels that entry only; the session and
  // everything it defined stay.
  auto interrupted = std::make_shared<std::atomic<bool>>(false);
  InterruptWatch watch(interrupted);
  tesk::Context ctx(interrupted);
  LineEditor editor(STDIN_FILENO, STDOUT_FILENO);
  std::string entry;
  for (;;) {
    std::cout.flush();
    auto line = editor.readLine(entry.empty() ? "tesk> " : "  ... ");
    if (!line) break;
    if (editor.interrupted()) {  // Ctrl+C abandons the entry being typed
      entry.clear();
      continue;
    }
    if (entry.empty() && line->empty()) continue;
    if (entry.empty() && line->starts_with(':')) {
      editor.addHistory(*line);
      std::cout << promptCommand(inst, *line) << std::flush;
      continue;
    }
    entry += *line;
    entry += '\n';
    if (entryIsOpen(entry)) continue;
    editor.addHistory(entry.substr(0, entry.size() - 1));
    // A Ctrl+C from before this entry must not cancel it.
    interrupted->store(false);
    auto r = inst.evalString(ctx, entry);
    entry.clear();
    if (!r) {
      inst.out().flush();
      std::cerr << r.error().message() << std::endl;
    } else {
      std::cout << tesk::render(*r) << std::endl;
    }
    // A stream in a failed state drops all later output, so the state is cleared once the failure
    // is reported.
    if (!inst.out().flush() || !std::cout.flush()) {
      inst.out().clear();
      std::cout.clear();
      std::cerr << "write error: the output stream failed" << std::endl;
    }
  }
  return 0;
}

}  // namespace tesk_runner
