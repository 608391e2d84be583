// tesk: runs Tesk scripts from the command line (see kHelp below).
//
// Failures print the error's text on standard error and exit with status 1;
// what the script echoed before the failure is still written.

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "repl.h"
#include "tesk/command_names.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"
#if TESK_RUNNER_CMDS
#include "app/commands_watch.h"
#include "app/logger.h"
#include "app/store.h"
#include "processors/commands/catalog.h"
#include "processors/commands/cmds_module.h"
#include "processors/commands/commands_folder.h"
#include "processors/processors.h"
#endif

namespace {

#if TESK_RUNNER_CMDS
// cmds runs the processors of the scratch pad, the user's commands of the
// window's commands folder among them; "tesk-each-line" runs in this same
// interpreter, which outlives every use of the context (hence the owner
// that does not delete).
struct Cmds {
  std::shared_ptr<processors::CmdsHost> host = std::make_shared<processors::CmdsHost>();

  void bind(tesk::Inst& inst) {
    std::vector<std::shared_ptr<const processors::CommandFile>> files;
    if (auto storeDir = app::defaultStoreDir()) {
      processors::CommandsFolder folder(app::commandsDirOf(*storeDir),
                                        [](const std::string& message) { app::logLine(message); });
      folder.refresh();
      files = folder.commands();
    }
    auto catalog = std::make_shared<processors::Catalog>(
        processors::withUserCommands(processors::textProcessors(), files));
    host->bind(processors::withTeskInst(processors::withCatalog(processors::Context{}, std::move(catalog)),
                                        std::shared_ptr<tesk::Inst>(&inst, [](tesk::Inst*) {})));
  }
};

// Every module the runner offers is registered here.
std::vector<tesk::InstOption> instOptions(const Cmds& cmds) {
  auto options = tesk::modules::standardModules();
  options.push_back(tesk::withModule("cmds", processors::cmdsModule(cmds.host)));
  return options;
}
#else
struct Cmds {
  void bind(tesk::Inst&) {}
};
std::vector<tesk::InstOption> instOptions(const Cmds&) { return tesk::modules::standardModules(); }
#endif

constexpr const char* kHelp = R"(Usage: tesk [-e SCRIPT | FILE]
       tesk --list-commands
       tesk --help

Runs scripts in Tesk, the command language of Scrivlet.

  tesk -e SCRIPT     evaluate SCRIPT, print what it echoes, then its value
  tesk FILE          run the script in FILE; only what it echoes is printed
  tesk < FILE        the same, with the script read from standard input
  tesk               on a terminal: an interactive prompt. Entries go on
                     over several lines while brackets, braces, parentheses
                     or quotes are open; each entry's value is printed;
                     variables and procedures stay for the session.
                     :help lists the commands, :help NAME shows one.
                     Ctrl+C cancels the running entry (or drops the one
                     being typed), Up and Down recall earlier entries,
                     Ctrl+D ends the session.

The modules installed:)";

// Follows the list of modules.
constexpr const char* kHelpRest = R"(

Options:
  -e SCRIPT          evaluate SCRIPT (see above)
  --list-commands    print the name of every command and macro, one a line
  -h, --help         print this text

Exit status: 0 when the script ran to its end; 1 when it failed (its error
goes to standard error, after what it echoed) or its output could not be
written, or FILE cannot be read; 2 for wrong usage.

The reference of the language and of every command, with examples:
docs/tesk.md in the source, /usr/share/doc/scrivlet/tesk.md when installed.
)";

int usage() {
  std::cerr << "usage: tesk [-e SCRIPT | FILE]; tesk --help explains\n";
  return 2;
}

// Output is buffered, so a failing standard output (a full disk, a closed
// pipe) may only show when the rest is flushed here; that fails the run as
// an echo that fails on the spot does.
int finish(tesk::Inst& inst, const tesk::Result<tesk::HostValue>& r, bool printValue) {
  bool written = static_cast<bool>(inst.out().flush());
  if (!r) {
    std::cerr << r.error().message() << '\n';
    return 1;
  }
  if (printValue) std::cout << tesk::render(*r) << '\n';
  written = static_cast<bool>(std::cout.flush()) && written;
  if (!written) {
    std::cerr << "write error: the output stream failed\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  Cmds cmds;
  tesk::Inst inst(instOptions(cmds));
  cmds.bind(inst);
  tesk::Context ctx;

  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kHelp;
    std::string last;
    for (const auto& name : tesk::commandNames(inst)) {
      auto colon = name.find(':');
      if (colon == std::string::npos || name.compare(0, colon, last) == 0) continue;
      last = name.substr(0, colon);
      std::cout << ' ' << last;
    }
    std::cout << kHelpRest;
    return std::cout.flush() ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--list-commands") == 0) {
    for (const auto& name : tesk::commandNames(inst)) std::cout << name << '\n';
    return std::cout.flush() ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "-e") == 0) {
    return finish(inst, inst.evalString(ctx, argv[2]), true);
  }
  if (argc == 2 && argv[1][0] != '-') {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << argv[1] << ": " << std::strerror(errno) << '\n';
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return finish(inst, inst.eval(ctx, text.str(), tesk::EvalOptions{argv[1], false}), false);
  }
  if (argc != 1) return usage();
  if (isatty(STDIN_FILENO)) return tesk_runner::runRepl(inst);
  return finish(inst, inst.eval(ctx, std::cin), false);
}
