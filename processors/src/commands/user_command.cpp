#include "processors/commands/user_command.h"

#include <fmt/format.h>

#include <optional>

#include "caller.h"
#include "each_line.h"
#include "processors/commands/catalog.h"
#include "processors/commands/cmds_module.h"
#include "tesk/inst.h"

namespace processors {

namespace {

// "." (the span's text or the line) and @answer of one run; read-only.
class TextVar final : public tesk::PseudoVarHandler {
 public:
  std::string text;
  tesk::Result<tesk::HostValue> get(const tesk::Context&) override { return tesk::HostValue(text); }
};

// @answers: every answer, in the order of the questions.
class AnswersVar final : public tesk::PseudoVarHandler {
 public:
  explicit AnswersVar(std::vector<std::string> answers) : answers_{std::move(answers)} {}
  tesk::Result<tesk::HostValue> get(const tesk::Context&) override { return tesk::HostValue(answers_); }

 private:
  tesk::HostStrings answers_;
};

// Where a failure happened ("tidy.tesk:2:7", the most precise position it
// has: an index or field look-up knows its own; otherwise the statement it
// happened in) and what it was. Parse failures name the file, line and
// column themselves, and come with no location of their own.
struct Located {
  std::string location;
  std::string message;
};

Located locate(const std::string& fileName, const tesk::Error& error) {
  const tesk::Error* innermost = nullptr;
  for (const tesk::Error* e = &error; e != nullptr; e = e->wrapped()) {
    if (e->kind() == tesk::Error::Kind::WithPos && e->pos().line != 0) innermost = e;
  }
  if (innermost != nullptr) {
    const tesk::Error* inner = innermost->wrapped();
    return {fmt::format("{}:{}:{}", fileName, innermost->pos().line, innermost->pos().column),
            inner != nullptr ? inner->message() : std::string()};
  }
  std::string message = error.message();
  if (error.origin().line != 0) {
    return {fmt::format("{}:{}:{}", fileName, error.origin().line, error.origin().column),
            std::move(message)};
  }
  if (message.starts_with(fileName + ":")) return {{}, std::move(message)};
  return {fileName, std::move(message)};
}

// The failure of one run as the user reads it, "tidy.tesk:2:7: message";
// when the message is that of a user command this one ran through cmds:run
// (recorded in `inner`), the chain is told once with the innermost cause:
// "rec.tesk:2:1 (100 nested cmds:run): ...". The run's own record goes to
// `outer`, for the command that ran this one, if any.
std::string describeFailure(const Located& failed, const NestedFailure& inner, NestedFailure* outer) {
  NestedFailure mine{.innermost = failed.location, .nested = 0, .cause = failed.message};
  if (!inner.message.empty() && failed.message == inner.message) {
    mine.innermost = inner.innermost;
    mine.nested = inner.nested + 1;
    mine.cause = inner.cause;
  }
  std::string text;
  // One command failing inside another reads plainly, "a.tesk:2:1:
  // b.tesk:3:5: cause", which is also what the message it matched says.
  const bool counted = mine.nested >= 2 || (mine.nested == 1 && mine.innermost == failed.location);
  if (!counted) {
    text = failed.location.empty() ? failed.message : fmt::format("{}: {}", failed.location, failed.message);
  } else {
    text = fmt::format("{} ({} nested cmds:run): ", failed.location, mine.nested);
    if (!mine.innermost.empty() && mine.innermost != failed.location) text += mine.innermost + ": ";
    text += mine.cause;
  }
  if (outer != nullptr) {
    mine.message = text;
    *outer = std::move(mine);
  }
  return text;
}

// One run: the span's text in, the rendered value out.
std::expected<TextFilterResponse, Error> runCommand(const CommandFile& file, const Context& ctx,
                                                    std::string_view text,
                                                    const std::vector<std::string>& answers) {
  if (file.problem) return fail(*file.problem);
  const auto caller = ctx.get<ScriptCaller>(kScriptCallerKey);
  const int depth = caller ? caller->depth + 1 : 0;
  if (depth > kMaxCommandNesting) {
    return fail(
        fmt::format("call depth limit exceeded: user commands call each other more than {} levels deep",
                    kMaxCommandNesting));
  }
  // A command run from a script gets the calls its caller has left, not a
  // fresh budget: a recursion through cmds:run then ends where one inside
  // a single script would, instead of at that limit times the nesting.
  const int callsLeft = caller ? caller->callsLeft : tesk::Limits{}.callDepth;
  if (callsLeft <= 0)
    return fail("call depth limit exceeded: the calling commands have used every nested call");
  tesk::Context evaluation;
  if (caller) {
    evaluation = caller->evaluation;
  } else {
    auto catalog = catalogOf(ctx);
    auto flag = catalog ? catalog->beginRun() : std::make_shared<std::atomic<bool>>(false);
    evaluation = tesk::Context(std::move(flag)).alsoCancelledBy(ctx.cancellationFlag());
  }

  // How a command this one runs through cmds:run failed, if it did.
  auto innerFailure = std::make_shared<NestedFailure>();
  auto instOptions =
      modulesWithCmds(std::make_shared<const CmdsHost>(ctx.with(kNestedFailureKey, innerFailure), depth));
  instOptions.push_back(tesk::withLimits(tesk::Limits{.callDepth = callsLeft}));
  tesk::Inst inst(instOptions);
  auto dot = std::make_shared<TextVar>();
  inst.setPseudoVar(".", dot);
  if (!answers.empty()) {
    auto answerVar = std::make_shared<TextVar>();
    answerVar->text = answers.front();
    inst.setPseudoVar("answer", answerVar);
  }
  inst.setPseudoVar("answers", std::make_shared<AnswersVar>(answers));
  const tesk::EvalOptions options{.filename = file.name + ".tesk"};
  const std::string& fileName = options.filename;
  auto evaluate = [&](std::string_view input, std::string& out) -> std::expected<void, Error> {
    if (evaluation.cancelled()) return cancelledRun();
    dot->text.assign(input);
    auto value = inst.eval(evaluation, file.script, options);
    if (!value) {
      if (evaluation.cancelled()) return cancelledRun();
      return fail(describeFailure(locate(fileName, value.error()), *innerFailure,
                                  caller ? caller->failure.get() : nullptr));
    }
    out += tesk::render(*value);
    return {};
  };
  if (file.eachLine) return rewriteEachLine(text, evaluate);
  TextFilterResponse response;
  if (auto done = evaluate(text, response.output); !done) return std::unexpected(std::move(done.error()));
  return response;
}

}  // namespace

TextProcessor userCommand(std::shared_ptr<const CommandFile> file) {
  TextProcessor entry{
      .key = commandKey(*file), .label = file->label, .description = file->description, .kind = {}};
  entry.tags = file->tags;
  if (file->shortcut) entry.shortcut = *file->shortcut;
  if (!file->prompts.empty()) {
    auto prepare = [file](const Context&,
                          const std::vector<std::string>& answers) -> std::expected<TextFilter, Error> {
      return TextFilter([file, answers](const Context& ctx, std::string_view text) {
        return runCommand(*file, ctx, text, answers);
      });
    };
    entry.kind =
        FilterWithArg{.label = file->prompts.front(),
                      .onConfirm = [prepare](const Context& ctx,
                                             const std::string& answer) { return prepare(ctx, {answer}); },
                      .moreLabels = std::vector<std::string>(file->prompts.begin() + 1, file->prompts.end()),
                      .onConfirmAll = prepare};
  } else {
    entry.kind = TextFilter(
        [file](const Context& ctx, std::string_view text) { return runCommand(*file, ctx, text, {}); });
  }
  return entry;
}

}  // namespace processors
