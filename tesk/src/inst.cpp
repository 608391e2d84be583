// The instance: evaluation entry points and the host's registrations.

#include "tesk/inst.h"

#include <iostream>
#include <iterator>

#include "builtins.h"
#include "callables.h"
#include "inst_impl.h"

namespace tesk {

// The order matters: the core commands need the root scope, and the options run last, so that a
// host builtin can replace a core command of the same name. Among the options, a later one
// overrides an earlier one.
Inst::Inst(const std::vector<InstOption>& options) : impl_(std::make_unique<Impl>(this)) {
  impl_->root = Scope::makeRoot(&impl_->heap);
  installCore(*impl_->root, impl_->evaluator);
  for (const auto& o : options) o(*this);
}

// Empties the root and the parse cache first and collects afterwards, while the heap inside impl_
// still exists.
Inst::~Inst() {
  auto g = lock();
  // Procedures and blocks stored in the root refer back to it; drop them so
  // the scopes can be freed.
  Scope* root = impl_->root.get();
  root->commands.reset();
  root->vars.clear();
  root->pseudoVars.reset();
  impl_->parseCache.clear();
  // What is left in loops only references itself.
  impl_->heap.collect();
  impl_.reset();
}

Heap& Inst::heap() { return impl_->heap; }

Result<Value> Inst::evalValue(const Context& ctx, std::string_view text, const EvalOptions& opts) {
  auto g = lock();
  return impl_->evaluator.guardAllocation([&] { return evalUnguarded(ctx, text, opts); });
}

// Expects the caller to hold the lock, as evalValue does. Parses through the cache, then runs the
// script in the root scope or in a fork of it.
Result<Value> Inst::evalUnguarded(const Context& ctx, std::string_view text, const EvalOptions& opts) {
  auto& impl = *impl_;
  auto script = impl.parseCached(opts.filename, text);
  if (!script) return std::unexpected(script.error());
  ScopeRef scope = impl.root;
  if (opts.forkEnv) {
    scope = Scope::forkAndIsolate(impl.root.get());
    // Makes cached command look-ups stale, because the fork has a command table of its own. The
    // same is needed again once that table is dropped.
    ++impl.commandEpoch;
  }
  Evaluator& e = impl.evaluator;
  // Depth 0 means that no evaluation is running. A nested call, say from a builtin, must keep the
  // depth and stack base of the outer one, so only the outermost call sets and clears them.
  bool top = e.depth_ == 0;
  if (top) e.resetDepth(stackAddress());
  auto r = e.evalScript(ctx, scope.get(), *script);
  if (top) e.depth_ = 0;
  // Procedures defined in a fresh environment live for this evaluation; they
  // point back at the scope, so drop them to let it go.
  if (opts.forkEnv) {
    scope->commands.reset();
    ++impl.commandEpoch;
  }
  // A halt is a normal end of the script and yields nil. The test comes after the clean-up above,
  // which has to happen on errors too.
  if (!r && r.error().has(Error::Kind::Halt)) return Value();
  return r;
}

// Holds the lock across evaluation and conversion, so that no other thread can change the value in
// between. evalValue takes it again, so the lock must allow re-entry by its owner.
Result<HostValue> Inst::eval(const Context& ctx, std::string_view text, const EvalOptions& opts) {
  auto g = lock();
  auto v = evalValue(ctx, text, opts);
  if (!v) return std::unexpected(v.error());
  return impl_->evaluator.guardAllocation([&]() -> Result<HostValue> {
    bool ok;
    HostValue h = toHostValue(*v, &ok);
    // A value without a host form is handed out as the script value itself, and so is one nested
    // too deeply.
    if (!ok) return HostValue(*v);
    return h;
  });
}

// Reads the stream to its end before the lock is taken, so slow input does not block other users
// of the instance.
Result<HostValue> Inst::eval(const Context& ctx, std::istream& in, const EvalOptions& opts) {
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("read error");
  return eval(ctx, text, opts);
}

void Inst::setVar(std::string_view name, const HostValue& value) {
  auto g = lock();
  auto v = fromHostValue(value);
  // A value that fails to convert leaves the variable as it was.
  if (!v) return;
  impl_->root->setOrDefineVar(impl_->evaluator.intern(name), *v);
}

void Inst::setPseudoVar(const std::string& name, std::shared_ptr<PseudoVarHandler> handler) {
  auto g = lock();
  Scope* root = impl_->root.get();
  if (!root->pseudoVars)
    root->pseudoVars = std::make_unique<std::unordered_map<std::string, std::shared_ptr<PseudoVar>>>();
  (*root->pseudoVars)[name] = hostPseudoVar(std::move(handler));
}

void Inst::setMissingPseudoVarHandler(std::shared_ptr<MissingPseudoVarHandler> handler) {
  auto g = lock();
  // A null handler removes the one in place.
  impl_->missingPseudoVar = handler ? hostMissingPseudoVar(std::move(handler)) : nullptr;
}

void Inst::setBuiltin(const std::string& name, BuiltinHandler handler) {
  auto g = lock();
  Scope* root = impl_->root.get();
  if (!root->commands) root->commands = std::make_unique<std::unordered_map<Sym, Value>>();
  (*root->commands)[impl_->evaluator.intern(name)] = make<UserBuiltin>(std::move(handler));
  // Without this, a cached look-up could go on finding the previous command.
  ++impl_->commandEpoch;
}

void Inst::setBuiltinInvokable(const std::string& name, const Invokable& inv) {
  auto g = lock();
  Scope* root = impl_->root.get();
  if (!root->commands) root->commands = std::make_unique<std::unordered_map<Sym, Value>>();
  Sym s = impl_->evaluator.intern(name);
  // An empty invokable removes the command.
  if (inv.callable_.isNil()) {
    root->commands->erase(s);
  } else {
    (*root->commands)[s] = inv.callable_;
  }
  ++impl_->commandEpoch;
}

// Passing null to setOut therefore brings back std::cout.
std::ostream& Inst::out() { return impl_->out ? *impl_->out : std::cout; }

void Inst::setOut(std::ostream* out) {
  auto g = lock();
  impl_->out = out;
}

void Inst::setMissingBuiltinHandler(MissingBuiltinHandler h) {
  auto g = lock();
  impl_->missingBuiltin = std::move(h);
  ++impl_->commandEpoch;
}

void Inst::setEchoPrinter(EchoPrinter p) {
  auto g = lock();
  impl_->echoPrinter = std::move(p);
}

void Inst::setLimits(const Limits& l) {
  auto g = lock();
  impl_->limits = l;
  // The cached trees were parsed under the old depth limit, and a hit would bypass the new one.
  impl_->parseCache.clear();
}

// Module "m" with command "run" registers "m:run".
InstOption withModule(std::string name, Module commands) {
  return [name = std::move(name), commands = std::move(commands)](Inst& inst) {
    for (const auto& [cmd, fn] : commands) inst.setBuiltin(name + ":" + cmd, fn);
  };
}
InstOption withOut(std::ostream* out) {
  return [out](Inst& inst) { inst.setOut(out); };
}
// The handler is copied into the instance and not moved, so one option can serve several
// instances.
InstOption withMissingBuiltinHandler(MissingBuiltinHandler h) {
  return [h = std::move(h)](Inst& inst) { inst.setMissingBuiltinHandler(h); };
}
InstOption withEchoPrinter(EchoPrinter p) {
  return [p = std::move(p)](Inst& inst) { inst.setEchoPrinter(p); };
}
InstOption withLimits(Limits l) {
  return [l](Inst& inst) { inst.setLimits(l); };
}

}  // namespace tesk
