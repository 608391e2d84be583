// "tesk-each-line": asks for a Tesk expression, then replaces every line of
// the span with the expression's value for that line.
//
// The processor runs in the one interpreter the host attaches to the
// context at start-up (withTeskInst). Confirming an answer registers a new
// holder of the current line as the pseudo-variable "." and prepares a
// filter; the filter evaluates the expression once per line (each_line.h)
// in the interpreter's root scope, so variables set on one line are seen on
// the next and by later runs. Parsing is cached by the interpreter, so the
// text is not re-parsed line after line. Values are rendered as the
// interpreter renders results ("<nil>", [a b], map[k:v]) and joined with
// "\n". The first failing line fails the whole filter.
//
// Runs are serialised: a run holds the interpreter for a whole span. A
// newer confirmed answer cancels the run still going, and the context's own
// cancellation (the user, or the application quitting) cancels it too;
// evaluation checks between statements, and running programs and sleeps
// give up at once. Either way the run fails as cancelled, with "a newer run
// started" as its reason in the first case.

#include <mutex>
#include <string>

#include "each_line.h"
#include "processors/processors.h"
#include "tesk/inst.h"

namespace processors {

namespace {

// Where the interpreter travels in the context; no other code uses the key.
constexpr const char* kTeskKey = "processors.tesk-each-line.runtime";

// The interpreter and the cancellation flag of the run that is using it.
struct TeskRuntime {
  explicit TeskRuntime(std::shared_ptr<tesk::Inst> i) : inst(std::move(i)) {}
  std::shared_ptr<tesk::Inst> inst;
  std::mutex mu;
  std::shared_ptr<std::atomic<bool>> current;  // guarded by mu
};

// The pseudo-variable "." of one run: the line being evaluated. Read-only,
// so `. = x` fails with "cannot set read-only pseudo-var".
class StrPseudoVar final : public tesk::PseudoVarHandler {
 public:
  std::string str;
  tesk::Result<tesk::HostValue> get(const tesk::Context&) override { return tesk::HostValue(str); }
};

std::expected<TextFilterResponse, Error> applyEachLine(tesk::Inst& inst,
                                                       const std::shared_ptr<StrPseudoVar>& holder,
                                                       const std::string& expression,
                                                       const std::shared_ptr<std::atomic<bool>>& runFlag,
                                                       const Context& ctx, std::string_view text) {
  const tesk::Context tctx = tesk::Context(runFlag).alsoCancelledBy(ctx.cancellationFlag());
  // One run at a time: the lock is held for the whole span, and the run's
  // own holder is put back in case another run replaced it meanwhile.
  auto held = inst.lock();
  inst.setPseudoVar(".", holder);
  // A cancelled run says which flag stopped it: the context's (the user, or
  // the application quitting) or a newer answer's.
  const auto cancelled = [&]() -> std::expected<void, Error> {
    if (ctx.cancelled()) return cancelledRun();
    return cancelledRun("a newer run started");
  };
  return rewriteEachLine(text, [&](std::string_view line, std::string& out) -> std::expected<void, Error> {
    if (tctx.cancelled()) return cancelled();
    holder->str.assign(line);
    auto value = inst.evalString(tctx, expression);
    if (!value) {
      if (tctx.cancelled()) return cancelled();
      return fail(value.error().message());
    }
    out += tesk::render(*value);
    return {};
  });
}

std::expected<TextFilter, Error> prepare(const Context& ctx, const std::string& answer) {
  auto runtime = ctx.get<TeskRuntime>(kTeskKey);
  if (!runtime) return fail("no Tesk interpreter is available");
  auto holder = std::make_shared<StrPseudoVar>();
  auto runFlag = std::make_shared<std::atomic<bool>>(false);
  {
    // A newer answer cancels the run still going, so that a runaway
    // expression never keeps the interpreter from the next request.
    std::lock_guard g(runtime->mu);
    if (runtime->current) runtime->current->store(true);
    runtime->current = runFlag;
  }
  runtime->inst->setPseudoVar(".", holder);
  return TextFilter([runtime, holder, answer, runFlag](const Context& c, std::string_view text) {
    return applyEachLine(*runtime->inst, holder, answer, runFlag, c, text);
  });
}

}  // namespace

Context withTeskInst(const Context& ctx, std::shared_ptr<tesk::Inst> inst) {
  return ctx.with(kTeskKey, std::make_shared<TeskRuntime>(std::move(inst)));
}

TextProcessor teskEachLine() {
  return {.key = "tesk-each-line",
          .label = "Lines: Tesk\u2026",
          .description = "Transform each line as the result of a Tesk expression.",
          .family = "Lines",
          .section = "lines-tesk",
          .kind = FilterWithArg{.label = "Tesk Expression",
                                .onConfirm = prepare,
                                .hint = "The line is `.`; try: strs:to-upper .",
                                .answerReference = "tesk"}};
}

}  // namespace processors
