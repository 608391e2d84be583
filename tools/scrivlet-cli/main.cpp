// scrivlet-cli: the processors of the scratch pad in a shell pipeline.
//
// Every command drives the same service the window uses, through an
// in-process shell that records the events the service emits.

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app.h"
#include "app/commands_watch.h"
#include "app/in_process_shell.h"
#include "app/logger.h"
#include "app/store.h"
#include "chunked_run.h"
#include "io.h"
#include "processors/commands/commands_folder.h"
#include "processors/registry.h"
#include "streamed_run.h"

namespace {

constexpr const char* kUsage = R"(Usage:
  scrivlet-cli list [--commands DIR]
      Prints the processors as the page receives them (JSON).
  scrivlet-cli run ACTION [--answer TEXT] [--commands DIR]
      Runs the processor ACTION on standard input and writes its output.
      A prompted processor is answered with TEXT.
  scrivlet-cli request [--answer TEXT] [--commands DIR]
      Reads one ProcessTextRequest (JSON) on standard input and writes
      every event the service emits as one JSON line.
  scrivlet-cli --help

The user's own commands (user:NAME, from the files NAME.tesk of the
commands folder) are offered beside the built-in processors. The folder is
the window's, "commands" in the application's configuration directory,
unless --commands names another.
)";

// runUsage appends the names of the chunked processors to this text, so "the list follows" holds
// only when it is printed through that function.
constexpr const char* kRunUsage = R"(Usage: scrivlet-cli run ACTION [--answer TEXT] [--commands DIR]

Runs the processor ACTION on all of standard input as one span and writes
the output text to standard output, byte for byte. An analyser writes its
message and a line feed. A prompted processor needs --answer. ACTION may
be a user command, user:NAME, read from DIR/NAME.tesk (DIR: the window's
commands folder unless --commands is given).

Processors that work line by line, character by character or in Base64
groups read and write in pieces of 128 KiB, so input of any size goes
through in bounded memory (the list follows). The others read all of
standard input before they write. A streaming processor that fails part
way has already written the output of the input before the failure; that
output stays written.

Exit status: 0 on success; 1 when the processor fails (the message goes
to standard error); 2 for an unknown action or bad usage.
)";

constexpr const char* kRequestUsage = R"(Usage: scrivlet-cli request [--answer TEXT] [--commands DIR]

Reads one ProcessTextRequest JSON record on standard input, for example
  {"action":"upper-case","input":[{"text":"abc","pos":0,"len":3}]}
and writes each event the service emits as one line
  {"event":NAME,"data":RECORD}
in order. A "prompt-request" is answered with TEXT when --answer is given.
)";

// Status 0 means the text was asked for, so it goes to standard output, where it can be piped.
// With another status it goes to standard error, and standard output stays empty for the next
// program in the pipeline. The status comes back unchanged, so callers can return the call itself.
int usage(const char* text, int status) {
  std::fputs(text, status == 0 ? stdout : stderr);
  return status;
}

// The list is built from the entries that have a chunked form, the same field run tests, so help
// and behaviour stay in step. Only the built-in processors are walked; no commands folder is read
// for help.
int runUsage(int status) {
  std::string text = kRunUsage;
  text += "\nStreaming processors:\n";
  for (const auto& entry : processors::textProcessors().entries()) {
    if (entry.chunked) text += "  " + entry.key + "\n";
  }
  return usage(text.c_str(), status);
}

// This has to be asked before parseOptions, which refuses --help and -h like any other unknown
// option and would turn a request for help into a usage error.
bool wantsHelp(const std::vector<std::string_view>& args) {
  for (auto arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// An unset option differs from an empty one: --answer= stores an empty string, which counts as an
// answer, while leaving the option out makes run refuse a prompted processor.
struct Options {
  std::optional<std::string> answer;
  std::optional<std::string> commandsDir;
};

// Takes --NAME VALUE or --NAME=VALUE at args[i] into value.
bool takeOption(std::vector<std::string_view>& args, std::size_t i, std::string_view name,
                std::optional<std::string>& value) {
  const std::string flag = "--" + std::string(name);
  if (args[i] == flag) {
    // A flag at the very end has no value. Returning false leaves it in args, where parseOptions
    // then refuses it for its leading dash.
    if (i + 1 >= args.size()) return false;
    // The next argument is taken whatever it looks like, even with a leading dash. A repeated
    // option overwrites the earlier value, so the last one wins.
    value = std::string(args[i + 1]);
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  if (args[i].starts_with(flag + "=")) {
    // Only the first equals sign separates: for --answer=a=b the flag has 8 characters, so the
    // value starts at 9 and is "a=b".
    value = std::string(args[i].substr(flag.size() + 1));
    args.erase(args.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

// Parses [--answer TEXT] [--commands DIR] out of args (--answer only when
// the command takes one); false on anything else.
bool parseOptions(std::vector<std::string_view>& args, Options& options, bool takesAnswer = true) {
  // Options are erased as they are taken, so i moves only past arguments that stay. From
  // "upper-case --answer x", i steps over upper-case, the pair at 1 and 2 is removed, and args is
  // left with the action alone for the caller to count.
  for (std::size_t i = 0; i < args.size();) {
    if (takesAnswer && takeOption(args, i, "answer", options.answer)) continue;
    if (takeOption(args, i, "commands", options.commandsDir)) continue;
    // A lone "-" is kept as a plain argument; anything else with a leading dash that was not taken
    // above is an error.
    if (args[i].starts_with("-") && args[i] != "-") return false;
    ++i;
  }
  return true;
}

// The user's commands join the service's processors. Without a folder
// given, and without a configuration directory, there are none.
void loadUserCommands(app::App& service, const Options& options) {
  std::string dir;
  // A folder named on the command line wins, and the configuration directory is then not looked
  // up.
  if (options.commandsDir) {
    dir = *options.commandsDir;
  } else if (auto storeDir = app::defaultStoreDir()) {
    dir = app::commandsDirOf(*storeDir);
  } else {
    return;
  }
  processors::CommandsFolder folder(dir, [](const std::string& message) { app::logLine(message); });
  // The commands are handed over only when refresh reports true; otherwise the service keeps the
  // processors it has. Callers load them before they list, look up or run anything, so that
  // user:NAME can be found.
  if (folder.refresh()) service.setUserCommands(folder.commands());
}

int list(const Options& options) {
  app::App service;
  loadUserCommands(service, options);
  const std::string json = app::toJsonText(app::toJson(service.ListProcessors())) + "\n";
  return cli::writeAll(STDOUT_FILENO, json) ? 0 : 1;
}

// Answers a pending prompt, if the service asked one.
void answerPrompt(app::InProcessShell& shell, const std::optional<std::string>& answer) {
  // Called after ProcessText, when a prompt would already be among the recorded events. Without an
  // answer the prompt is left pending.
  if (!answer) return;
  // A copy of the events so far: a prompt comes before any output text.
  for (const auto& event : shell.events()) {
    if (event.name == "prompt-request") {
      // The answer names the prompt it answers, as the page's does.
      const auto id = event.data.find("id");
      // The arguments go by position: the text, then the prompt's id, or a JSON null when the
      // event carries none. Only the first prompt is answered.
      shell.deliver("prompt-response", {app::Json(*answer), id != event.data.end() ? *id : app::Json()});
      return;
    }
  }
}

int run(std::string_view action, const Options& options) {
  const std::optional<std::string>& answer = options.answer;
  app::App service;
  loadUserCommands(service, options);
  // The registry is held in a local for the whole run because processor is a pointer obtained from
  // it.
  const auto registry = service.registry();
  const processors::TextProcessor* processor = registry->find(action);
  const auto* prompted =
      processor != nullptr ? std::get_if<processors::FilterWithArg>(&processor->kind) : nullptr;
  // Checked before standard input is read, so a missing --answer is reported at once instead of
  // after the whole input has arrived.
  if (prompted != nullptr && !answer) {
    std::fprintf(stderr, "scrivlet-cli: %.*s asks \"%s\": give the answer with --answer TEXT\n",
                 static_cast<int>(action.size()), action.data(), prompted->label.c_str());
    return 2;
  }
  // These two forms read standard input themselves and bypass the service, so they must be chosen
  // before anything is read here. A processor with both forms runs chunked.
  if (processor != nullptr && processor->chunked) return cli::runChunked(*processor, answer);
  if (processor != nullptr && processor->streamed) return cli::runStreamed(*processor);
  // An unknown action comes this way too: its input is read and passed to the service, which
  // reports the name, and the status 2 follows below.
  auto input = cli::readStandardInput();
  if (!input) {
    std::fprintf(stderr, "scrivlet-cli: %s\n", input.error().c_str());
    return 1;
  }

  app::InProcessShell shell;
  service.startup(app::ShellContext{&shell, {}});
  // Taken before the text is moved into the span, after which input no longer holds it. The length
  // is in bytes.
  const auto length = static_cast<std::int64_t>(input->size());
  std::vector<app::TextSpan> spans;  // built by moving: an initializer list would copy the text
  spans.push_back({std::move(*input), 0, length, false});
  service.ProcessText({std::string(action), std::move(spans)});
  answerPrompt(shell, answer);

  if (processor == nullptr) return 2;  // the service has logged "Unknown filter"
  // The first output or status message decides the exit status; events of other kinds are passed
  // over.
  for (auto& event : shell.takeEvents()) {
    if (event.name == "process-text-response") {
      auto& output = event.data["output"];
      // A response without output is a success that writes nothing.
      if (!output.is_array() || output.empty()) return 0;
      // One span went in, so only the first output is read. The reference avoids copying what may
      // be a large text.
      const auto& text = output[0]["text"].get_ref<const std::string&>();
      return cli::writeAll(STDOUT_FILENO, text) ? 0 : 1;
    }
    if (event.name == "set-statusbar-message") {
      const std::string line = event.data["message"].get<std::string>() + "\n";
      // The error flag picks both the stream and the status: a failure goes to standard error with
      // 1, an analyser's message to standard output with 0.
      const bool failed = event.data["error"].get<bool>();
      cli::writeAll(failed ? STDERR_FILENO : STDOUT_FILENO, line);
      return failed ? 1 : 0;
    }
  }
  return 0;
}

int request(const Options& options) {
  const std::optional<std::string>& answer = options.answer;
  auto input = cli::readStandardInput();
  if (!input) {
    std::fprintf(stderr, "scrivlet-cli: %s\n", input.error().c_str());
    return 1;
  }
  // With exceptions off, malformed text gives a discarded value, which is tested next. JSON that
  // is well formed but not a valid request is refused by the conversion after it, with its own
  // message.
  app::Json json = app::Json::parse(*input, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    std::fputs("scrivlet-cli: standard input is not valid JSON\n", stderr);
    return 1;
  }
  auto parsed = app::processTextRequestFromJson(std::move(json));
  if (!parsed) {
    std::fprintf(stderr, "scrivlet-cli: %s\n", parsed.error().message.c_str());
    return 1;
  }

  // Declared ahead of the shell because the shell's callback keeps a reference to it.
  bool writeFailed = false;
  app::InProcessShell shell([&writeFailed](const app::InProcessShell::Event& event) {
    app::Json line = app::Json::object();
    line["event"] = event.name;
    line["data"] = event.data;
    // The |= still evaluates its right side after a failure, so later events are also tried, and
    // one failed write is enough to mark the run.
    writeFailed |= !cli::writeAll(STDOUT_FILENO, app::toJsonText(line) + "\n");
  });
  app::App service;
  loadUserCommands(service, options);
  service.startup(app::ShellContext{&shell, {}});
  service.ProcessText(std::move(*parsed));
  answerPrompt(shell, answer);
  // The status speaks for the writing alone. A processor's failure is reported to the reader as
  // one of the events.
  return writeFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The views point into argv, which lasts as long as the process, so passing them on needs no
  // copies.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage(kUsage, 2);
  const std::string_view command = args.front();
  args.erase(args.begin());

  if (command == "--help" || command == "-h" || command == "help") return usage(kUsage, 0);
  Options options;
  if (command == "list") {
    if (wantsHelp(args)) {
      return usage(
          "Usage: scrivlet-cli list [--commands DIR]\n\nPrints the processors as JSON, sorted by label, the "
          "user's commands among them.\n",
          0);
    }
    // An --answer is refused here, since listing asks nothing; any argument left over is an error
    // too.
    if (!parseOptions(args, options, /*takesAnswer=*/false) || !args.empty()) return usage(kUsage, 2);
    return list(options);
  }
  if (command == "run") {
    if (wantsHelp(args)) return runUsage(0);
    // With the options taken out, exactly one argument must remain, the action. None or two print
    // the usage with status 2.
    if (!parseOptions(args, options) || args.size() != 1) return runUsage(2);
    return run(args[0], options);
  }
  if (command == "request") {
    if (wantsHelp(args)) return usage(kRequestUsage, 0);
    if (!parseOptions(args, options) || !args.empty()) return usage(kRequestUsage, 2);
    return request(options);
  }
  return usage(kUsage, 2);
}
