/*
 * Lets the host call a script callable from outside an evaluation or from within one. invoke
 * converts the arguments, passes them to invokeValues and converts the result back. Both take the
 * instance lock, so it must allow re-entry.
 */
#include "evaluator.h"
#include "tesk/inst.h"

namespace tesk {

// Must hand over the same members that traceChildren reports.
void Invokable::takeChildren(ValueSink& sink) {
  sink.put(std::move(callable_));
  sink.put(std::move(scope_));
  eval_ = nullptr;
  inst_ = nullptr;
}

void Invokable::traceChildren(Tracer& t) const {
  t.trace(callable_);
  t.trace(scope_);
}

Result<Value> Invokable::invokeValues(const Context& ctx, std::vector<Value> args) const {
  if (callable_.isNil()) return Value();
  auto g = inst_->lock();
  Evaluator& e = *eval_;
  // Just the outermost call sets the stack base and clears the depth; a nested one continues the
  // count.
  bool top = e.depth_ == 0;
  if (top) e.resetDepth(stackAddress());
  auto r = e.guardAllocation([&] {
    InvocationArgs ia(eval_, inst_, scope_);
    ia.args = std::move(args);
    return e.call(ctx, callable_, ia);
  });
  if (top) e.depth_ = 0;
  return r;
}

Result<HostValue> Invokable::invoke(const Context& ctx, const std::vector<HostValue>& args) const {
  if (callable_.isNil()) return HostValue();
  auto g = inst_->lock();
  return eval_->guardAllocation([&]() -> Result<HostValue> {
    std::vector<Value> vals;
    vals.reserve(args.size());
    for (const auto& h : args) {
      auto v = fromHostValue(h);
      if (!v) return std::unexpected(v.error());
      vals.push_back(std::move(*v));
    }
    auto r = invokeValues(ctx, std::move(vals));
    if (!r) return std::unexpected(r.error());
    bool ok;
    auto h = toHostValueChecked(*r, &ok);
    // Excess depth has its own error, so it is tested before ok, which is unset in that case.
    if (!h) return h;
    if (!ok) return fail("the result of the invokable cannot be converted to a host value");
    return h;
  });
}

}  // namespace tesk
