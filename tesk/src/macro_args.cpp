/*
 * Gives a macro controlled access to its unevaluated arguments, evaluating one only when the macro
 * asks for it. Indexes are relative to argShift, which shiftIdent advances, so the macro sees the
 * remaining arguments as starting at 0. A block argument is first resolved to a Runner and then
 * run, so a loop can resolve once and run many times; evalBlock does both in one call.
 */
#include "macro_args.h"

#include "callables.h"

namespace tesk {

bool MacroArgs::identIs(size_t i, std::string_view word) const {
  size_t k = argShift + i;
  if (k >= ast->invokeArgs.size()) return false;
  const ast::IdentNames* id = ast->invokeArgs[k].bareIdent();
  return id && id->joined == word;
}

// Consumes the first remaining argument only if it is a bare identifier; on false neither name nor
// argShift has changed, so the caller can try another form.
bool MacroArgs::shiftIdent(std::string& name) {
  if (nargs() == 0) return false;
  const ast::IdentNames* id = ast->invokeArgs[argShift].bareIdent();
  if (!id) return false;
  name = id->joined;
  ++argShift;
  return true;
}

Result<Value> MacroArgs::evalArg(const Context& ctx, size_t i) {
  size_t k = argShift + i;
  if (k >= ast->invokeArgs.size()) return fail("not enough arguments");
  Value quick;
  if (eval->quickArg(scope, ast->invokeArgs[k], quick)) return quick;
  return eval->evalOneArg(ctx, scope, ast->invokeArgs[k]);
}

Result<MacroArgs::Runner> MacroArgs::blockRunner(const Context& ctx, size_t i) {
  size_t k = argShift + i;
  if (k >= ast->invokeArgs.size()) return fail("not enough arguments");
  const ast::ArgOrJustDot& a = ast->invokeArgs[k];
  // A block literal runs in the calling scope; no value needs to be made.
  if (a.arg && a.arg->dotSuffix.empty() && a.arg->arg.kind == ast::CmdArg::Kind::Block) {
    return Runner{a.arg->arg.block.get(), Value()};
  }
  auto v = eval->evalArgOrDot(ctx, scope, a);
  if (!v) return std::unexpected(v.error());
  return Runner{nullptr, std::move(*v)};
}

Result<Value> MacroArgs::run(const Context& ctx, const Runner& r, std::span<const Value> values) {
  const ast::Block* b = r.literal;
  // Stays null for a literal block, which runs directly in the calling scope; a BlockObject brings
  // its own script along for evalBlockOf.
  const ScriptRef* script = nullptr;
  if (!b) {
    if (auto* bo = r.value.as<BlockObject>()) {
      b = &bo->block();
      script = &bo->script();
    }
  }
  if (b) {
    const std::vector<Sym>& params = eval->paramSyms(*b);
    // Stops at the shorter of the two lists: with parameters a and b and one value only a is set,
    // and surplus values are dropped.
    for (size_t k = 0; k < params.size() && k < values.size(); ++k)
      scope->setOrDefineVar(params[k], values[k]);
    if (!script) return eval->evalBlockBody(ctx, scope, *b);
    return eval->evalBlockOf(ctx, scope, *script, *b);
  }
  if (const std::string* name = r.value.asString()) {
    auto cmd = eval->namedCommand(scope, *name);
    if (!cmd) return cmd;
    InvocationArgs ia(eval, eval->inst(), ScopeRef(scope));
    ia.args.assign(values.begin(), values.end());
    return eval->call(ctx, *cmd, ia);
  }
  return fail("expected an invokable arg");
}

Result<Value> MacroArgs::evalBlock(const Context& ctx, size_t i, std::span<const Value> values) {
  // The usual `if` and `while` body: a block written in place, given no
  // values, runs as it is.
  size_t k = argShift + i;
  if (values.empty() && k < ast->invokeArgs.size()) {
    const ast::ArgOrJustDot& a = ast->invokeArgs[k];
    if (a.arg && a.arg->dotSuffix.empty() && a.arg->arg.kind == ast::CmdArg::Kind::Block)
      return eval->evalBlockBody(ctx, scope, *a.arg->arg.block);
  }
  auto r = blockRunner(ctx, i);
  if (!r) return std::unexpected(r.error());
  return run(ctx, *r, values);
}

}  // namespace tesk
