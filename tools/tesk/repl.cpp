#include "repl.h"

#include <iostream>
#include <string>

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
      case '\'': quote = c; break;
      case '#':
        while (i < text.size() && text[i] != '\n') ++i;
        break;
      case '(':
      case '[':
      case '{': ++depth; break;
      case ')':
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return quote != 0 || depth > 0;
}

int runRepl(tesk::Inst& inst) {
  tesk::Context ctx;
  std::string entry;
  std::string line;
  for (;;) {
    std::cout << (entry.empty() ? "> " : "... ") << std::flush;
    if (!std::getline(std::cin, line)) break;
    entry += line;
    entry += '\n';
    if (entryIsOpen(entry)) continue;
    auto r = inst.evalString(ctx, entry);
    entry.clear();
    inst.out().flush();
    if (!r) {
      std::cerr << r.error().message() << '\n';
    } else {
      std::cout << tesk::render(*r) << '\n';
    }
  }
  std::cout << '\n';
  return 0;
}

}  // namespace tesk_runner
