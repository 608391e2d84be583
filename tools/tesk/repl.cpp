#include "repl.h"

#include <unistd.h>

#include <iostream>
#include <string>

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
  tesk::Context ctx;
  LineEditor editor(STDIN_FILENO, STDOUT_FILENO);
  std::string entry;
  for (;;) {
    std::cout.flush();
    auto line = editor.readLine(entry.empty() ? "tesk> " : "  ... ");
    if (!line) break;
    if (entry.empty() && line->empty()) continue;
    entry += *line;
    entry += '\n';
    if (entryIsOpen(entry)) continue;
    editor.addHistory(entry.substr(0, entry.size() - 1));
    auto r = inst.evalString(ctx, entry);
    entry.clear();
    inst.out().flush();
    if (!r) {
      std::cerr << r.error().message() << std::endl;
    } else {
      std::cout << tesk::render(*r) << std::endl;
    }
  }
  return 0;
}

}  // namespace tesk_runner
