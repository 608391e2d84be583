/*
 * Walks the syntax tree of a script and computes its value. Control descends from evalScript
 * through statements and pipelines to evalCmd, which picks a route to run the command, and comes
 * back as a Result whose error side carries failures as well as signals such as return. Block and
 * procedure bodies re-enter the same walk in a forked scope, so script recursion is C++ recursion;
 * depth_, stackLimit_ and switchAt_ bound it, and resetDepth must set the last two for the current
 * stack first. Symbols, constant texts, argument shapes and command look-ups are kept in the tree
 * nodes for the next pass.
 */
#include "evaluator.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <new>
#include <thread>

#include "builtins.h"
#include "callables.h"
#include "index_ops.h"
#include "inst_impl.h"
#include "macro_args.h"

namespace tesk {

namespace {
// A bare word starting with "-" names a switch of the call.
bool isSwitch(const ast::ArgOrJustDot& a) {
  // Only the first character is tested, so a word of just "-" counts too; evalInvokable would file
  // it under an empty name.
  const ast::IdentNames* id = a.bareIdent();
  return id && !id->joined.empty() && id->joined[0] == '-';
}
}  // namespace

Evaluator::Evaluator(Inst* inst, Heap* heap) : inst_(inst), heap_(heap) {}

// The command pointers cached in the tree are not counted references. Bumping the epoch makes
// evalCmd look them up again before using one; a collection that frees nothing leaves the caches
// valid.
void Evaluator::collectCycles() {
  // Freed procedures may be what a look-up cache points at.
  if (heap_->collect() > 0) ++inst_->impl().commandEpoch;
}

// Equal texts give the same address, so symbols compare as pointers. An unordered_set does not
// move its elements when it grows, which keeps earlier symbols valid while names are added.
// Erasing a name would leave dangling symbols in tree nodes and variable tables.
Sym Evaluator::intern(std::string_view s) {
  auto& names = inst_->impl().names;
  return &*names.emplace(s).first;
}

// Considers commands alone: a macro's name, or one that only the missingBuiltin handler would
// take, fails here although evalCmd would run it.
Result<Value> Evaluator::namedCommand(const Scope* scope, const std::string& name) {
  Value cmd = scope->lookupInvokable(intern(name));
  if (cmd.isNil()) return fail("'" + name + "' is not invokable");
  return cmd;
}

std::vector<Value> Evaluator::newArgs() {
  std::vector<Value> v;
  v.reserve(6);
  return v;
}

// Gives back the level that enter() has just taken, so a caller whose enter() failed must not call
// leave(). The reason is read before the decrement: with maxDepth_ at 1000, the call that fails
// arrives with depth_ at 1001, and afterwards 1000 > 1000 would wrongly blame the stack.
std::unexpected<Error> Evaluator::tooDeep() {
  bool count = depth_ > maxDepth_;
  --depth_;
  if (count) {
    return fail(Error::limit(fmt::format("call depth limit exceeded: more than {} nested calls", maxDepth_)));
  }
  return fail(Error::limit("call depth limit exceeded: the evaluation stack is exhausted"));
}

// Derives two marks from the point where evaluation starts. The stack grows downwards, so
// switchAt_ is met first and moves the call to the instance's stack, while going below stackLimit_
// makes it fail. depth_ is left as it is.
void Evaluator::resetDepth(const void* stackTop) {
  auto& impl = inst_->impl();
  maxDepth_ = impl.limits.callDepth;
  stackLimit_ = nullptr;
  switchAt_ = nullptr;
  const char* top = static_cast<const char*>(stackTop);
  // A nested entry may already run on the instance's stack, and the thread's bounds would not
  // contain its top.
  auto [low, high] = impl.stack.active() ? std::pair(impl.stack.low(), impl.stack.high()) : threadStack();
  // threadStack returns null bounds when the system cannot tell them, which also ends here.
  // stackLimit_ then stays null and enter() checks the call count only, until invokeOnEvalStack
  // sets a limit for the stack it moved to.
  if (!low || top <= low || top > high) {
    // Not the thread's own stack (another instance's evaluation stack, say):
    // its room is unknown, so every call moves to this instance's stack.
    if (!impl.stack.active() && impl.limits.evalStackBytes > 0) switchAt_ = top + 1;
    return;
  }
  // Keep a quarter of a small stack, or 256 KiB of a large one, for the
  // host and the C++ runtime below the deepest evaluation.
  auto avail = static_cast<size_t>(top - low);
  // With 8 MiB below top, the limit lies 256 KiB above the low end and the switch point 256 KiB
  // below top. With 400 KiB, the limit is 100 KiB above the low end and the switch comes after 200
  // KiB.
  stackLimit_ = low + std::min<size_t>(256 * 1024, avail / 4);
  // Shallow evaluation stays where it is called; deep recursion moves to
  // the instance's own stack once it has used a share of this one.
  if (!impl.stack.active() && impl.limits.evalStackBytes > 0)
    switchAt_ = top - std::min<size_t>(256 * 1024, avail / 2);
}

// The bounds are remembered for the last thread that asked, so an instance used by two threads in
// turn queries again at each change. A failed query leaves stackLow null, which makes the next
// call try once more.
std::pair<const char*, const char*> Evaluator::threadStack() {
  // Found once per thread.
  auto& impl = inst_->impl();
  auto me = std::this_thread::get_id();
  if (impl.stackThread != me || !impl.stackLow) {
    impl.stackThread = me;
    impl.stackLow = nullptr;
    impl.stackHigh = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
        impl.stackLow = static_cast<const char*>(addr);
        impl.stackHigh = impl.stackLow + size;
      }
      // pthread_getattr_np may allocate inside attr, so the destroy is due whenever that call
      // succeeded, whatever pthread_attr_getstack answered.
      pthread_attr_destroy(&attr);
    }
  }
  return {impl.stackLow, impl.stackHigh};
}

// Runs a whole invocation on the instance's stack. switchAt_ is cleared meanwhile, since it is an
// address on the stack being left and calls made over there have no further stack to move to. Both
// marks are put back afterwards because the caller goes on where it was.
Result<Value> Evaluator::invokeOnEvalStack(const Context& ctx, Callable& c, InvocationArgs& args) {
  auto& impl = inst_->impl();
  const char* savedLimit = stackLimit_;
  const char* savedSwitch = switchAt_;
  switchAt_ = nullptr;
  auto r = impl.stack.run(impl.limits.evalStackBytes, [&] {
    // run() stays on the current stack when the region cannot be reserved. active() is then false,
    // and the existing limit still describes the stack in use.
    if (impl.stack.active()) {
      auto avail = static_cast<size_t>(impl.stack.high() - impl.stack.low());
      stackLimit_ = impl.stack.low() + std::min<size_t>(256 * 1024, avail / 4);
    }
    return guardedInvoke(ctx, c, args);
  });
  stackLimit_ = savedLimit;
  switchAt_ = savedSwitch;
  return r;
}

// script_ points at the caller's reference instead of sharing ownership, so that reference must
// outlive the walk. The old pointer is restored because one script can evaluate another before it
// ends. A script without statements gives nil.
Result<Value> Evaluator::evalScript(const Context& ctx, Scope* scope, const ScriptRef& script) {
  const ScriptRef* saved = script_;
  script_ = &script;
  Result<Value> r =
      script->statements ? evalStatements(ctx, scope, *script->statements) : Result<Value>(Value());
  script_ = saved;
  return r;
}

// The value is that of the last statement, and the first failure ends the list. Cancellation is
// tested before each statement, so a long list stops between two of them. Collection is considered
// once, on entry, so a loop body gets its chance on each pass.
Result<Value> Evaluator::evalStatements(const Context& ctx, Scope* scope, const ast::Statements& st) {
  if (ctx.cancelled()) return fail(ctx.error());
  if (heap_->due()) collectCycles();
  // A failure leaves with the position of the statement it happened in
  // (the innermost one: outer statements keep it).
  // Signals (return, break) pass through untouched, without a copy.
  auto locate = [](Result<Value>& failed, const ast::AssignOrPipeline& at) {
    // `return` and `break` are the common signals; they are told by their
    // kind before the chain is walked.
    Error::Kind k = failed.error().kind();
    if (k == Error::Kind::Return || k == Error::Kind::Break) return;
    if (failed.error().origin().line == 0 && !failed.error().isSignal()) {
      failed = fail(failed.error().locatedAt(at.first.pos));
    }
  };
  const ast::AssignOrPipeline* at = &st.first;
  Result<Value> r = evalAssignOrPipeline(ctx, scope, st.first);
  for (const auto& s : st.rest) {
    if (!r) {
      locate(r, *at);
      return r;
    }
    if (ctx.cancelled()) return fail(ctx.error());
    // Set before the evaluation, so that a failure in r is matched with the statement that caused
    // it.
    at = &s;
    r = evalAssignOrPipeline(ctx, scope, s);
  }
  if (!r) locate(r, *at);
  return r;
}

Result<Value> Evaluator::evalBlockBody(const Context& ctx, Scope* scope, const ast::Block& b) {
  // Most bodies are one line: its result is the block's.
  if (b.statements.size() == 1) return evalStatements(ctx, scope, b.statements.front());
  // A block without statements yields nil.
  Result<Value> r = Value();
  for (const auto& st : b.statements) {
    r = evalStatements(ctx, scope, st);
    if (!r) return r;
  }
  return r;
}

// The right-hand side is evaluated completely before the target's keys are. If it fails, nothing
// has been assigned and no key expression has run.
Result<Value> Evaluator::evalAssignOrPipeline(const Context& ctx, Scope* scope,
                                              const ast::AssignOrPipeline& a) {
  if (!a.assign && a.pipeline.empty()) return evalCmd(ctx, scope, a.first, Value());
  if (a.assign) {
    auto v = evalPipeline(ctx, scope, *a.assign);
    if (!v) return v;
    return assignCmd(ctx, scope, a.first, *v);
  }
  auto v = evalCmd(ctx, scope, a.first, Value());
  for (const auto& c : a.pipeline) {
    if (!v) return v;
    v = evalCmd(ctx, scope, c, std::move(*v));
  }
  return v;
}

// Each stage's result becomes the first argument of the next. A nil result looks like no pipe at
// all, since evalInvokable adds a piped value only when it is not nil: a second stage written with
// one argument receives two values after a non-nil result, but one after nil.
Result<Value> Evaluator::evalPipeline(const Context& ctx, Scope* scope, const ast::Pipeline& p) {
  auto v = evalCmd(ctx, scope, p.first, Value());
  for (const auto& c : p.rest) {
    if (!v) return v;
    v = evalCmd(ctx, scope, c, std::move(*v));
  }
  return v;
}

// For a bare name, a command wins over a macro, and the missingBuiltin handler is asked last. The
// shorter routes for integer pairs, procedures and return have no place for switches or a piped
// value, so each requires that there are none; other calls take evalInvokable. Any other head is
// evaluated as a value.
Result<Value> Evaluator::evalCmd(const Context& ctx, Scope* scope, const ast::Cmd& c, Value piped) {
  if (const ast::IdentNames* id = c.name.bareIdent()) {
    auto& impl = inst_->impl();
    ast::CmdCache& cache = c.cache;
    // Both keys are needed. The epoch tells that some command table changed or that the collector
    // freed objects; the frame tells apart runs of the same node from scopes that see different
    // command tables.
    if (cache.epoch != impl.commandEpoch || cache.frame != scope->frame) {
      Sym name = symOf(c.name.arg->arg);
      cache.command = scope->lookupInvokable(name).object();
      // Function pointers are stored under one erased type and must be cast back to their exact
      // type before the call, as is done below; calling through another type is undefined.
      cache.macro = cache.command ? nullptr : reinterpret_cast<ast::ErasedFn>(scope->lookupMacro(name));
      cache.proc = dynamic_cast<ProcObject*>(cache.command) != nullptr;
      auto* builtin = dynamic_cast<BuiltinFunc*>(cache.command);
      cache.intPair = builtin ? reinterpret_cast<ast::ErasedFn>(builtin->intPair()) : nullptr;
      cache.returns = builtin && builtin->handler() == &builtins::returnBuiltin;
      cache.anySwitch =
          std::any_of(c.invokeArgs.begin(), c.invokeArgs.end(),
                      [&](const ast::ArgOrJustDot& a) { return shapeOf(a) == ast::ArgShape::Switch; });
      cache.epoch = impl.commandEpoch;
      cache.frame = scope->frame;
    }
    if (cache.command) {
      Value cmd(cache.command);  // keeps it alive if the call redefines it
      if (cache.intPair && !cache.anySwitch && piped.isNil() && c.invokeArgs.size() == 2) {
        return evalIntPair(ctx, scope, cmd, c, reinterpret_cast<IntPairFn>(cache.intPair));
      }
      if (cache.proc && !cache.anySwitch && piped.isNil()) return evalProcCall(ctx, scope, cmd, c);
      if (cache.returns && !cache.anySwitch && piped.isNil() && c.invokeArgs.size() <= 1)
        return evalReturn(ctx, scope, c);
      return evalInvokable(ctx, scope, cmd, c, std::move(piped));
    }
    if (cache.macro) {
      // Macros do not pass through call(), so its depth guard does not cover them and the stack is
      // tested here. The macro receives the unevaluated command and decides itself which arguments
      // run.
      if (auto g = checkStack(); !g) return std::unexpected(g.error());
      bool hasPipe = !piped.isNil();
      MacroArgs m(this, scope, hasPipe, std::move(piped), &c);
      return reinterpret_cast<MacroFn>(cache.macro)(ctx, m);
    }
    // The cache records just that neither a command nor a macro was found. The handler is read
    // afresh here, so replacing it needs no change of the epoch.
    if (impl.missingBuiltin) {
      Value h = make<MissingHandlerInvokable>(id->joined, impl.missingBuiltin);
      return evalInvokable(ctx, scope, h, c, std::move(piped));
    }
    return fail("unknown command: " + id->joined);
  }
  // With nothing after it, such a head is simply a value: a variable holding a block yields the
  // block. At least one argument is needed to call it this way.
  if (c.invokeArgs.empty()) return evalArgOrDot(ctx, scope, c.name);
  auto v = evalArgOrDot(ctx, scope, c.name);
  if (!v) return v;
  if (!v->callable()) return fail("command is not invokable");
  return evalInvokable(ctx, scope, *v, c, std::move(piped));
}

// Evaluates the arguments from left to right and sorts them. Those before the first switch are
// positional, with a piped value in front; those after a switch go to its list until the next
// switch. Arguments 1 -a 2 3 -b 4 give the positional list [1], a = [2, 3] and b = [4].
Result<Value> Evaluator::evalInvokable(const Context& ctx, Scope* scope, const Value& callable,
                                       const ast::Cmd& c, Value piped) {
  InvocationArgs ia(this, inst_, ScopeRef(scope));
  ia.args = takeArgs();
  if (!piped.isNil()) ia.args.push_back(std::move(piped));
  ListObject* target = nullptr;
  // Commands looked up by name know whether any argument is a switch.
  const bool maySwitch = c.cache.anySwitch;
  for (const auto& a : c.invokeArgs) {
    if (maySwitch && shapeOf(a) == ast::ArgShape::Switch) {
      const ast::IdentNames* id = a.bareIdent();
      if (!ia.switches) ia.switches = std::make_unique<Switches>();
      Value list = make<ListObject>();
      // This plain pointer stays good after list is moved, because the entry in ia.switches then
      // holds the object. A repeated switch replaces its earlier list: -a 1 -a 2 leaves a = [2].
      target = list.as<ListObject>();
      std::string name = id->joined.substr(1);
      auto it = std::find_if(ia.switches->begin(), ia.switches->end(),
                             [&](const auto& p) { return p.first == name; });
      if (it != ia.switches->end()) {
        it->second = std::move(list);
      } else {
        ia.switches->emplace_back(std::move(name), std::move(list));
      }
      continue;
    }
    Value quick;
    if (quickArg(scope, a, quick)) {
      if (target) {
        target->append(std::move(quick));
      } else {
        ia.args.push_back(std::move(quick));
      }
      continue;
    }
    auto v = evalOneArg(ctx, scope, a);
    if (!v) {
      giveArgs(std::move(ia.args));
      return v;
    }
    if (target) {
      target->append(std::move(*v));
    } else {
      ia.args.push_back(std::move(*v));
    }
  }
  auto r = call(ctx, callable, ia);
  giveArgs(std::move(ia.args));
  return r;
}

Result<Value> Evaluator::evalIntPair(const Context& ctx, Scope* scope, const Value& callable,
                                     const ast::Cmd& c, IntPairFn fn) {
  // Only called for commands without switches (see evalCmd).
  Value xy[2];
  for (size_t i = 0; i < 2; ++i) {
    const ast::ArgOrJustDot& a = c.invokeArgs[i];
    if (quickArg(scope, a, xy[i])) continue;
    auto v = evalOneArg(ctx, scope, a);
    if (!v) return v;
    xy[i] = std::move(*v);
  }
  Value out;
  // A false result from fn means that it did not settle this pair. The same two values then go to
  // the command by the ordinary route, and out is ignored.
  if (xy[0].isInt() && xy[1].isInt() && fn(xy[0].asInt(), xy[1].asInt(), out)) return out;
  // Anything else is the command's to judge, with the values already
  // evaluated (arguments run once).
  InvocationArgs ia(this, inst_, ScopeRef(scope));
  ia.args = takeArgs();
  ia.args.push_back(std::move(xy[0]));
  ia.args.push_back(std::move(xy[1]));
  auto r = call(ctx, callable, ia);
  giveArgs(std::move(ia.args));
  return r;
}

// Calls a procedure without building InvocationArgs unless it has to change stacks. evalCmd must
// have ruled out switches and a piped value, and must hold proc for the whole call.
Result<Value> Evaluator::evalProcCall(const Context& ctx, Scope* scope, const Value& proc,
                                      const ast::Cmd& c) {
  // Up to kInlineArgs arguments live on the stack; more go to a pooled
  // vector.
  constexpr size_t kInlineArgs = 4;
  const size_t n = c.invokeArgs.size();
  Value inlineArgs[kInlineArgs];
  std::vector<Value> pooled;
  if (n > kInlineArgs) {
    pooled = takeArgs();
    // Sized before the span is taken, since later growth would move the elements the span points
    // at. Five arguments come here; four fit in inlineArgs.
    pooled.resize(n);
  }
  std::span<Value> args = n > kInlineArgs ? std::span<Value>(pooled) : std::span<Value>(inlineArgs, n);
  auto done = [&](Result<Value> r) {
    if (n > kInlineArgs) giveArgs(std::move(pooled));
    return r;
  };
  for (size_t i = 0; i < n; ++i) {
    const ast::ArgOrJustDot& a = c.invokeArgs[i];
    if (quickArg(scope, a, args[i])) continue;
    auto r = evalOneArg(ctx, scope, a);
    if (!r) return done(std::move(r));
    args[i] = std::move(*r);
  }
  auto* p = static_cast<ProcObject*>(proc.object());
  // Taken after the arguments are evaluated, so calls nested in an argument count from the
  // caller's level and not from one deeper.
  if (auto g = enter(); !g) return done(std::unexpected(g.error()));
  Result<Value> r;
  if (pastSwitchPoint()) {
    // Deep recursion moves to the evaluation stack, which takes a whole
    // invocation.
    InvocationArgs ia(this, inst_, ScopeRef(scope));
    ia.args.assign(std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    r = invokeOnEvalStack(ctx, *p, ia);
  } else {
    r = guardAllocation([&] { return invokeProc(ctx, p->script(), p->block(), p->closure(), args); });
  }
  leave();
  return done(std::move(r));
}

// A return travels as an error, so the levels up to invokeProc unwind along their ordinary failure
// path; without an argument it carries nil. This route skips call(), hence its own guard for the
// allocation the signal may need.
Result<Value> Evaluator::evalReturn(const Context& ctx, Scope* scope, const ast::Cmd& c) {
  Value ret;
  if (!c.invokeArgs.empty() && !quickArg(scope, c.invokeArgs[0], ret)) {
    auto v = evalOneArg(ctx, scope, c.invokeArgs[0]);
    if (!v) return v;
    ret = std::move(*v);
  }
  return guardAllocation([&]() -> Result<Value> { return fail(returns_.make(std::move(ret))); });
}

// Leaf commands take no depth level and never change stacks. For the rest, guardedInvoke puts
// depth_ back to its value after enter() when an allocation fails, so the single leave() balances
// both outcomes.
Result<Value> Evaluator::call(const Context& ctx, const Value& callable, InvocationArgs& args) {
  Callable* c = callable.callable();
  if (!c) return fail("command is not invokable");
  // Core commands reach script code only through this function again, so
  // the guard is taken there.
  if (callable.object()->isLeafCommand()) return guardedInvoke(ctx, *c, args);
  if (auto g = enter(); !g) return std::unexpected(g.error());
  auto r = pastSwitchPoint() ? invokeOnEvalStack(ctx, *c, args) : guardedInvoke(ctx, *c, args);
  leave();
  return r;
}

// Sorts an argument by form once and prepares what its form needs: the symbol of a variable, the
// text value of a word. An argument with dot suffixes stays Other, because the shape would
// otherwise hide that an index step follows.
ast::ArgShape Evaluator::classify(const ast::ArgOrJustDot& a) {
  using Shape = ast::ArgShape;
  const ast::ArgDotSuffix* ad = a.arg.get();
  Shape shape = Shape::Other;
  if (ad && ad->dotSuffix.empty()) {
    const ast::CmdArg& ca = ad->arg;
    switch (ca.kind) {
      case ast::CmdArg::Kind::Var:
        symOf(ca);
        shape = Shape::Var;
        break;
      case ast::CmdArg::Kind::Literal:
        shape = ca.literal->kind == ast::Literal::Kind::Int ? Shape::Int : Shape::Literal;
        break;
      case ast::CmdArg::Kind::Ident:
        if (ca.word.isNil()) ca.word = Value::string(ca.ident.joined);
        shape = isSwitch(a) ? Shape::Switch : Shape::Word;
        break;
      case ast::CmdArg::Kind::MaybeSub:
        // evalOneArg runs only the first command of a SubCommand, so a pipeline with further
        // stages must not get this shape. An empty one stays Other as well, and evalArg gives nil
        // for it.
        if (ca.sub && ca.sub->rest.empty()) shape = Shape::SubCommand;
        break;
      default:
        break;
    }
  }
  a.shape = shape;
  return shape;
}

// The symbol is an address in this instance's name set and stays in the node, so a tree must not
// be shared between instances.
Sym Evaluator::symOf(const ast::CmdArg& a) {
  if (!a.sym) a.sym = intern(a.kind == ast::CmdArg::Kind::Ident ? a.ident.joined : a.name);
  return a.sym;
}

Result<Value> Evaluator::dotKey(const Context& ctx, Scope* scope, const ast::DotSuffix& d) {
  if (d.isKey) {
    if (d.keyValue.isNil()) d.keyValue = Value::string(d.key.joined);
    return d.keyValue;
  }
  return evalPipeline(ctx, scope, *d.pipeline);
}

Result<Value> Evaluator::evalOneArg(const Context& ctx, Scope* scope, const ast::ArgOrJustDot& a) {
  // A nested command is the commonest argument after the quick ones; it
  // goes straight to the command instead of through three layers of
  // results.
  if (shapeOf(a) == ast::ArgShape::SubCommand) return evalCmd(ctx, scope, a.arg->arg.sub->first, Value());
  return evalArgOrDot(ctx, scope, a);
}

// Applies the suffixes from left to right, each to the result of the one before. A key is
// evaluated only once the look-ups before it have succeeded. A lone dot starts from the
// pseudo-variable ".".
Result<Value> Evaluator::evalArgOrDot(const Context& ctx, Scope* scope, const ast::ArgOrJustDot& a) {
  Result<Value> v;
  Pos pos;
  const std::vector<ast::DotSuffix>* suffixes;
  if (a.arg) {
    v = evalArg(ctx, scope, a.arg->arg);
    if (a.arg->dotSuffix.empty() || !v) return v;
    pos = a.arg->pos;
    suffixes = &a.arg->dotSuffix;
  } else {
    v = evalPseudoVar(ctx, ".");
    if (!v) return v;
    pos = a.dot->pos;
    suffixes = &a.dot->dotSuffix;
  }
  for (const auto& d : *suffixes) {
    auto k = dotKey(ctx, scope, d);
    if (!k) return k;
    v = indexLookup(*v, *k, pos);
    if (!v) return v;
  }
  return v;
}

Result<Value> Evaluator::evalArg(const Context& ctx, Scope* scope, const ast::CmdArg& a) {
  using ArgKind = ast::CmdArg::Kind;
  switch (a.kind) {
    case ArgKind::Literal:
      return evalLiteral(ctx, scope, *a.literal);
    case ArgKind::Ident:
      if (a.word.isNil()) a.word = Value::string(a.ident.joined);
      return a.word;
    case ArgKind::Var: {
      Value* v = scope->getVar(symOf(a));
      // An unknown variable reads as nil and is no error.
      return v ? *v : Value();
    }
    case ArgKind::PseudoVar:
      return evalPseudoVar(ctx, a.name);
    case ArgKind::MaybeSub:
      if (!a.sub) return Value();
      return evalPipeline(ctx, scope, *a.sub);
    case ArgKind::ListOrHash:
      return evalListOrHash(ctx, scope, *a.listOrHash);
    case ArgKind::Block:
      // The block keeps a plain pointer into the tree, so it also takes a share of the script that
      // owns the tree. It captures the current scope and may be stored in that same scope, a cycle
      // that dropCallScope or the collector has to break.
      return heap_->make<BlockObject>(*script_, a.block.get(), ScopeRef(scope));
  }
  return Value();
}

Result<Value> Evaluator::evalPseudoVar(const Context& ctx, const std::string& name) {
  Scope* root = inst_->impl().root.get();
  if (root->pseudoVars) {
    auto it = root->pseudoVars->find(name);
    if (it != root->pseudoVars->end()) return it->second->get(ctx, name);
  }
  if (auto& m = inst_->impl().missingPseudoVar) return m->get(ctx, name);
  return fail(fmt::format("unknown pseudo-variable: '{}'", name));
}

Result<Value> Evaluator::evalListOrHash(const Context& ctx, Scope* scope, const ast::ListOrHash& l) {
  if (l.emptyHash) return heap_->make<HashObject>();
  if (l.emptyList || l.elements.empty()) return heap_->make<ListObject>();
  // The first element decides between list and hash. A later element of the other form fails only
  // when it is reached, after those before it have been evaluated.
  if (!l.elements.front().right) {
    std::vector<Value> items;
    items.reserve(l.elements.size());
    for (const auto& e : l.elements) {
      if (e.right) return fail("miss-match of lists and hash");
      auto v = evalArgOrDot(ctx, scope, e.left);
      if (!v) return v;
      items.push_back(std::move(*v));
    }
    return heap_->make<ListObject>(std::move(items));
  }
  Value hv = heap_->make<HashObject>();
  auto* h = hv.as<HashObject>();
  for (const auto& e : l.elements) {
    if (!e.right) return fail("miss-match of lists and hash");
    auto k = evalArgOrDot(ctx, scope, e.left);
    if (!k) return k;
    auto v = evalArgOrDot(ctx, scope, *e.right);
    if (!v) return v;
    // Keys are stored by their text, so the integer 1 and the string "1" name the same entry.
    if (auto r = h->setValue(k->str(), std::move(*v)); !r) return std::unexpected(r.error());
  }
  return hv;
}

namespace {
// The text of a valid escape, or null.
const char* escapeText(const std::string& tok) {
  // A token is the backslash and one more character, so any other length is no escape.
  if (tok.size() != 2) return nullptr;
  switch (tok[1]) {
    case 'n':
      return "\n";
    case 't':
      return "\t";
    case '$':
      return "$";
    case '\\':
      return "\\";
    default:
      return nullptr;
  }
}
}  // namespace

Result<Value> Evaluator::evalLiteral(const Context& ctx, Scope* scope, const ast::Literal& l) {
  using LiteralKind = ast::Literal::Kind;
  if (l.kind == LiteralKind::Int) return Value::integer(l.intValue);
  if (l.constantKnown) return l.constant;
  if (l.kind == LiteralKind::SingleStrInter) {
    std::string s;
    for (const auto& p : l.singleSpans) s += p;
    l.constant = Value::string(std::move(s));
    l.constantKnown = true;
    return l.constant;
  }
  // An unknown escape makes the literal non-constant, so that interpolate reports it on each
  // evaluation.
  bool constant = std::all_of(l.doubleSpans.begin(), l.doubleSpans.end(), [](const ast::DoubleStringSpan& s) {
    return s.kind == ast::DoubleStringSpan::Kind::Chars ||
           (s.kind == ast::DoubleStringSpan::Kind::Escaped && escapeText(s.text));
  });
  auto v = interpolate(ctx, scope, l);
  if (v && constant) {
    l.constant = *v;
    l.constantKnown = true;
  }
  return v;
}

Result<Value> Evaluator::interpolate(const Context& ctx, Scope* scope, const ast::Literal& l) {
  using SpanKind = ast::DoubleStringSpan::Kind;
  std::string out;
  for (const auto& sp : l.doubleSpans) {
    switch (sp.kind) {
      case SpanKind::Chars:
        out += sp.text;
        break;
      case SpanKind::Escaped: {
        const char* e = escapeText(sp.text);
        if (!e) return fail("unrecognised escaped pattern: \\" + sp.text);
        out += e;
        break;
      }
      case SpanKind::IdentRef: {
        // The first character of the span marks the reference and is not part of the name.
        if (!sp.sym) sp.sym = intern(std::string_view(sp.text).substr(1));
        if (Value* v = scope->getVar(sp.sym)) {
          if (auto r = appendStrWithin(out, *v); !r) return std::unexpected(r.error());
        }
        break;
      }
      case SpanKind::LongIdentRef:
        if (auto r = interpolateLongIdent(ctx, scope, *sp.longIdent, out); !r)
          return std::unexpected(r.error());
        break;
      case SpanKind::SubExpr: {
        auto v = evalPipeline(ctx, scope, *sp.subExpr);
        if (!v) return v;
        if (auto r = appendStrWithin(out, *v); !r) return std::unexpected(r.error());
        break;
      }
    }
  }
  return textWithin(std::move(out));
}

// An unset variable adds nothing, and its keys are not evaluated. A nil met while suffixes remain
// is an error: for a.b.c, a nil a.b fails at c.
Result<void> Evaluator::interpolateLongIdent(const Context& ctx, Scope* scope, const ast::LongIdent& li,
                                             std::string& out) {
  if (!li.sym) li.sym = intern(li.varName);
  Value* start = scope->getVar(li.sym);
  if (!start) return {};
  // A copy, because a key's pipeline can run script code that assigns this variable or makes its
  // table grow and move the slot.
  Value cur = *start;
  for (const auto& d : li.dotSuffix) {
    if (cur.isNil()) {
      return fail(Error::withPos(
          Error::plain(fmt::format("attempt to get field from nil value '{}'", li.varName)), li.pos));
    }
    Value key;
    if (d.isKey) {
      key = Value::string(d.keyName);
    } else {
      auto k = evalPipeline(ctx, scope, *d.pipeline);
      if (!k) return std::unexpected(k.error());
      key = std::move(*k);
    }
    auto next = indexLookup(cur, key, Pos{});
    if (!next) return std::unexpected(next.error());
    cur = std::move(*next);
  }
  return appendStrWithin(out, cur);
}

Result<Value> Evaluator::assignCmd(const Context& ctx, Scope* scope, const ast::Cmd& target, const Value& v) {
  if (!target.invokeArgs.empty()) return fail("cannot assign to multiple values");
  return assignArgOrDot(ctx, scope, target.name, v);
}

Result<Value> Evaluator::assignPseudo(const Context& ctx, const std::string& name, const Value& v) {
  Scope* root = inst_->impl().root.get();
  if (root->pseudoVars) {
    auto it = root->pseudoVars->find(name);
    if (it != root->pseudoVars->end()) {
      if (auto r = it->second->set(ctx, name, v); !r) return std::unexpected(r.error());
      return v;
    }
  }
  if (auto& m = inst_->impl().missingPseudoVar) {
    if (auto r = m->set(ctx, name, v); !r) return std::unexpected(r.error());
    return v;
  }
  return fail("unknown pseudo-variable: " + name);
}

Result<Value> Evaluator::assignArgOrDot(const Context& ctx, Scope* scope, const ast::ArgOrJustDot& a,
                                        const Value& v) {
  using ArgKind = ast::CmdArg::Kind;
  Result<Value> cur;
  Pos pos;
  const std::vector<ast::DotSuffix>* suffixes;
  if (a.arg) {
    const ast::CmdArg& arg = a.arg->arg;
    if (a.arg->dotSuffix.empty()) {
      switch (arg.kind) {
        case ArgKind::Ident:
          scope->setOrDefineVar(symOf(arg), v);
          return v;
        case ArgKind::PseudoVar:
          return assignPseudo(ctx, arg.name, v);
        case ArgKind::Literal:
          return fail("cannot assign to a literal value");
        case ArgKind::Var:
          return fail("cannot assign to a dereferenced variable");
        case ArgKind::MaybeSub:
          return fail("cannot assign to a subexpression");
        case ArgKind::ListOrHash:
          return fail("cannot assign to a list or hash");
        case ArgKind::Block:
          return fail("cannot assign to a block");
      }
    }
    // With suffixes, a bare word names the variable to index; evalArg would yield the word's text
    // instead. An unset one starts as nil, which the index operations then judge.
    if (arg.kind == ArgKind::Ident) {
      Value* var = scope->getVar(symOf(arg));
      cur = var ? *var : Value();
    } else if (arg.kind == ArgKind::Var) {
      return fail("cannot assign to a dereferenced variable");
    } else {
      cur = evalArg(ctx, scope, arg);
      if (!cur) return cur;
    }
    pos = a.arg->pos;
    suffixes = &a.arg->dotSuffix;
  } else {
    if (a.dot->dotSuffix.empty()) return assignPseudo(ctx, ".", v);
    cur = evalPseudoVar(ctx, ".");
    if (!cur) return cur;
    pos = a.dot->pos;
    suffixes = &a.dot->dotSuffix;
  }
  for (size_t i = 0; i < suffixes->size(); ++i) {
    auto k = dotKey(ctx, scope, (*suffixes)[i]);
    if (!k) return k;
    // The suffixes before the last are only read, and the last one is written. For x.a.b, the
    // value of x is indexed with a, and b is assigned in what that gives.
    if (i + 1 == suffixes->size()) return indexAssign(*cur, *k, v, pos);
    cur = indexLookup(*cur, *k, pos);
    if (!cur) return cur;
  }
  return v;
}

void Evaluator::internParams(const ast::Block& b) {
  // The symbols must line up with b.names, since callers pair parameter i with argument i.
  // Clearing first keeps that so if an earlier fill was cut short.
  b.syms.clear();
  for (const auto& n : b.names) b.syms.push_back(intern(n));
}

// The body can belong to another script than its caller, and the block literals in it must share
// their own tree's script. If an allocation failure skips the restore here, guardAllocation does
// it.
Result<Value> Evaluator::evalBlockOf(const Context& ctx, Scope* scope, const ScriptRef& script,
                                     const ast::Block& b) {
  const ScriptRef* saved = script_;
  script_ = &script;
  auto r = evalBlockBody(ctx, scope, b);
  script_ = saved;
  return r;
}

// Surplus arguments are ignored. A parameter without an argument is not defined here, so its name
// can still find an outer variable. A return signal passes through and ends the enclosing
// procedure.
Result<Value> Evaluator::invokeBlock(const Context& ctx, const ScriptRef& script, const ast::Block& b,
                                     const ScopeRef& captured, InvocationArgs& args) {
  ScopeRef child = Scope::fork(captured.get());
  const std::vector<Sym>& params = paramSyms(b);
  for (size_t i = 0; i < params.size() && i < args.args.size(); ++i)
    child->setOrDefineVar(params[i], args.args[i]);
  auto r = evalBlockOf(ctx, child.get(), script, b);
  dropCallScope(child);
  return r;
}

Result<Value> Evaluator::invokeProc(const Context& ctx, const ScriptRef& script, const ast::Block& b,
                                    const ScopeRef& closure, std::span<const Value> args) {
  ScopeRef child = Scope::fork(closure.get());
  const std::vector<Sym>& params = paramSyms(b);
  // Parameters without an argument are defined as nil, so that they stay
  // local to the call.
  for (size_t i = 0; i < params.size(); ++i) {
    child->setOrDefineVar(params[i], i < args.size() ? args[i] : Value());
  }
  auto r = evalBlockOf(ctx, child.get(), script, b);
  dropCallScope(child);
  if (!r) {
    // The signal stops here and becomes the call's value. Other failures, a break among them, go
    // on to the caller.
    if (const Error* ret = r.error().find(Error::Kind::Return)) return returns_.take(*ret);
  }
  return r;
}

void Evaluator::dropCallScope(ScopeRef& s) {
  Scope* p = s.get();
  if (p->refCount() > 1) {
    uint32_t internal = 0;
    p->vars.forEach([&](const Value& v) {
      if (!v.isUnique()) return;
      if (auto* b = v.as<BlockObject>(); b && b->scope() == p) ++internal;
      if (auto* f = v.as<ProcObject>(); f && f->scope() == p) ++internal;
    });
    // One reference is s itself; the others must all come from the scope's own variables. With a
    // count of 3 and two unshared blocks, 2 == 3 - 1 and the variables go. If one of the blocks is
    // also the call's result, it is not unique, 1 != 2, and the scope stays intact for it.
    if (internal == p->refCount() - 1) p->vars.clear();
  }
  Scope::endCall(s);
}

}  // namespace tesk
