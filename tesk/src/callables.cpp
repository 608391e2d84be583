/*
 * Runs functions supplied by the host as script commands. Each invoke wraps the call's arguments
 * in a CallArgs, runs the handler, and passes the outcome through fromHostResult, which turns it
 * into a script value and registers it with the instance's heap.
 */
#include "callables.h"

namespace tesk {
namespace {

// A host command's result as a script value. Objects a module made (lists,
// functions, iterators) are tracked from here on.
Result<Value> fromHostResult(InvocationArgs& args, Result<HostValue>&& r) {
  if (!r) return std::unexpected(r.error());
  auto v = fromHostValue(*r);
  if (v && args.inst) args.inst->heap().track(v->object());
  return v;
}

Result<Value> callHost(const Context& ctx, const BuiltinHandler& fn, InvocationArgs& args) {
  CallArgs ca(args);
  return fromHostResult(args, fn(ctx, ca));
}

}  // namespace

Result<Value> UserBuiltin::invoke(const Context& ctx, InvocationArgs& args) {
  return callHost(ctx, fn_, args);
}

Result<Value> MissingHandlerInvokable::invoke(const Context& ctx, InvocationArgs& args) {
  CallArgs ca(args);
  return fromHostResult(args, handler_(ctx, name_, ca));
}

Result<Value> HostFunction::invoke(const Context& ctx, InvocationArgs& args) {
  // The closure form takes precedence over fn_ and also receives the values it captured.
  if (closureFn_) {
    CallArgs ca(args);
    return fromHostResult(args, closureFn_(ctx, ca, closure_));
  }
  if (!fn_) return fail("the function is empty");
  return callHost(ctx, fn_, args);
}

void HostFunction::takeChildren(ValueSink& sink) {
  for (Invokable& inv : closure_.invokables) inv.takeChildren(sink);
  for (Value& v : closure_.values) sink.put(std::move(v));
  // Clearing closureFn_ along with the closure keeps a later invoke from running it on emptied
  // captures.
  closure_ = Closure();
  closureFn_ = nullptr;
}

// Must visit the same references that takeChildren gives up.
void HostFunction::traceChildren(Tracer& t) {
  for (const Invokable& inv : closure_.invokables) inv.traceChildren(t);
  for (const Value& v : closure_.values) t.trace(v);
}

}  // namespace tesk
