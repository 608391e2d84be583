#include "repl.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "interrupt_watch.h"
#include "line_editor.h"

namespace tesk_runner {

bool entryIsOpen(std::string_view text) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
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
    entry += *line;
    entry += '\n';
    if (entryIsOpen(entry)) continue;
    editor.addHistory(entry.substr(0, entry.size() - 1));
    interrupted->store(false);
    auto r = inst.evalString(ctx, entry);
    entry.clear();
    if (!r) {
      inst.out().flush();
      std::cerr << r.error().message() << std::endl;
    } else {
      std::cout << tesk::render(*r) << std::endl;
    }
    if (!inst.out().flush() || !std::cout.flush()) {
      inst.out().clear();
      std::cout.clear();
      std::cerr << "write error: the output stream failed" << std::endl;
    }
  }
  return 0;
}

}  // namespace tesk_runner
