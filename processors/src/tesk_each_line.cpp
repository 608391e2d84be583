#include "processors/tesk_each_line.h"

#include <mutex>
#include <string>

#include "processors/lines.h"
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
  TextFilterResponse response;
  std::string& out = response.Output;
  bool first = true;
  for (std::string_view line : readLines(text)) {
    if (tctx.cancelled()) return fail(tctx.error().message());
    holder->str.assign(line);
    auto value = inst.evalString(tctx, expression);
    if (!value) return fail(value.error().message());
    if (!first) out.push_back('\n');
    first = false;
    out += tesk::render(*value);
  }
  return response;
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
  TextProcessor p;
  p.Label = "Lines: Tesk\u2026";
  p.Description = "Transform each line as the result of a Tesk expression.";
  p.WithArg = std::make_shared<const FilterWithArg>(FilterWithArg{"Tesk Expression", prepare});
  return p;
}

}  // namespace processors
