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

// "tidy.tesk:2:7: message": the most precise position the failure has
// (an index or field look-up knows its own; otherwise the statement it
// happened in). Parse failures name the file, line and column themselves.
std::string located(const std::string& fileName, const tesk::Error& error) {
  const tesk::Error* innermost = nullptr;
  for (const tesk::Error* e = &error; e != nullptr; e = e->wrapped()) {
    if (e->kind() == tesk::Error::Kind::WithPos && e->pos().line != 0) innermost = e;
  }
  if (innermost != nullptr) {
    const tesk::Error* inner = innermost->wrapped();
    return fmt::format("{}:{}:{}: {}", fileName, innermost->pos().line, innermost->pos().column,
                       inner != nullptr ? inner->message() : std::string());
  }
  const std::string message = error.message();
  if (error.origin().line != 0) {
    return fmt::format("{}:{}:{}: {}", fileName, error.origin().line, error.origin().column, message);
  }
  if (message.starts_with(fileName + ":")) return message;
  return fmt::format("{}: {}", fileName, message);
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
  tesk::Context evaluation;
  if (caller) {
    evaluation = caller->evaluation;
  } else {
    auto catalog = catalogOf(ctx);
    auto flag = catalog ? catalog->beginRun() : std::make_shared<std::atomic<bool>>(false);
    evaluation = tesk::Context(std::move(flag)).alsoCancelledBy(ctx.cancellationFlag());
  }

  tesk::Inst inst(modulesWithCmds(std::make_shared<const CmdsHost>(ctx, depth)));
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
      return fail(located(fileName, value.error()));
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
