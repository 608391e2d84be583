// The tree walker. See eval.h for the scope rules and the look-up cache.

#include "eval.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>

namespace tesk {

void retain(Scope* s) { ++s->refs; }

// Child scopes are made and dropped on every block and procedure call; the
// root keeps a few dropped ones (with their variable storage) for reuse.
void release(Scope* s) {
  // At zero the scope is either deleted or parked on its root's spare list. The root itself is
  // never parked, because it owns that list.
  if (--s->refs != 0) return;
  Scope* root = s->root;
  if (root == s || root->spare.size() >= Scope::kMaxSpare) {
    delete s;
    return;
  }
  ScopeRef parent = std::move(s->parent);  // may free the parent after s is parked
  // A parked scope must hold nothing from its last use, since make() hands it out as it is. The
  // root, parent and frame are set again by the fork functions, but userCommandFrame is set only
  // by some of them and so has to be reset here.
  s->vars.clear();
  s->commands.reset();
  s->macros.reset();
  s->pseudoVars.reset();
  s->userCommandFrame = false;
  root->spare.push_back(s);
}

Scope::~Scope() {
  // Parked scopes have a count of zero and are held by plain pointers, so they are deleted
  // directly and not through release().
  for (Scope* s : spare) delete s;
}

// The scope comes back with no owner and with its root, parent and frame still to be set; the
// caller fills these in before wrapping it in a ScopeRef.
Scope* Scope::make(Scope* root) {
  if (root && !root->spare.empty()) {
    Scope* s = root->spare.back();
    root->spare.pop_back();
    return s;
  }
  return new Scope;
}

// Appends without looking for an earlier entry of the same name, so the caller must know that s is
// not defined yet. Up to 12 variables there is no index; adding the 13th builds one over all 13,
// and later additions extend it.
void VarTable::define(Sym s, Value v) {
  vals_.emplace_back(s, std::move(v));
  if (index_) {
    index_->emplace(s, vals_.size() - 1);
  } else if (vals_.size() > 12) {
    index_ = std::make_unique<std::unordered_map<Sym, size_t>>();
    for (size_t i = 0; i < vals_.size(); ++i) index_->emplace(vals_[i].first, i);
  }
}

ScopeRef Scope::makeRoot() {
  auto* s = new Scope;
  s->root = s;
  s->frame = s;
  s->userCommandFrame = true;
  return ScopeRef(s);
}

ScopeRef Scope::fork(Scope* parent) {
  auto* s = make(parent->root);
  s->root = parent->root;
  s->parent = ScopeRef(parent);
  // Sharing the parent's frame means that commands are looked up from the same place inside the
  // child as outside it.
  s->frame = parent->frame;
  return ScopeRef(s);
}

ScopeRef Scope::forkAndIsolate(Scope* root) {
  auto* s = make(root);
  s->root = root;
  s->parent = ScopeRef(root);
  // The scope is its own frame, so look-ups start with its own commands and then go on to the
  // root's.
  s->frame = s;
  s->userCommandFrame = true;
  return ScopeRef(s);
}

Value Scope::lookupInvokable(Sym name) const {
  // Steps from frame to frame and not from scope to scope: f->parent->frame jumps over the plain
  // child scopes between two frames. The innermost frame that has the name wins, and nil means
  // that none has it.
  for (const Scope* f = frame; f; f = f->parent ? f->parent->frame : nullptr) {
    if (f->commands) {
      auto it = f->commands->find(name);
      if (it != f->commands->end()) return it->second;
    }
  }
  return {};
}

MacroFn Scope::lookupMacro(Sym name) const {
  // Takes the same path as lookupInvokable. evalCmd asks here only after that look-up fails, so a
  // command in any reachable frame hides a macro of the same name.
  for (const Scope* f = frame; f; f = f->parent ? f->parent->frame : nullptr) {
    if (f->macros) {
      auto it = f->macros->find(name);
      if (it != f->macros->end()) return it->second;
    }
  }
  return nullptr;
}

Error argCountError(size_t n) { return Error::plain(fmt::format("expected at least {} args", n)); }

Evaluator::Evaluator(Inst* inst) : inst_(inst) {}

Sym Evaluator::intern(std::string_view s) {
  auto& names = inst_->impl().names;
  // emplace gives back the existing element for a known text, so equal names share one address and
  // can be compared as pointers. Tree nodes keep these pointers, so the elements of names must
  // stay where they are.
  return &*names.emplace(s).first;
}

std::vector<Value> Evaluator::newArgs() {
  std::vector<Value> v;
  v.reserve(6);
  return v;
}

std::unexpected<Error> Evaluator::tooDeep() {
  // The cause is read before the count is lowered. The decrement takes back the failed entry,
  // because callers return at once when enter() fails and do not call leave().
  bool count = depth_ > maxDepth_;
  --depth_;
  if (count) {
    return fail(Error::limit(fmt::format("call depth limit exceeded: more than {} nested calls", maxDepth_)));
  }
  return fail(Error::limit("call depth limit exceeded: the evaluation stack is exhausted"));
}

void Evaluator::resetDepth(const void* stackTop) {
  // Find the bounds of this thread's stack once per thread and keep a
  // margin below the limit for the host and the C++ runtime.
  auto& impl = inst_->impl();
  auto me = std::this_thread::get_id();
  // The cached bounds belong to one thread, so they are looked up again when another thread uses
  // the instance. A failed look-up leaves stackLow null and is tried again on the next call.
  if (impl.stackThread != me || !impl.stackLow) {
    impl.stackThread = me;
    impl.stackLow = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr) {
        impl.stackLow = static_cast<const char*>(addr);
      }
      pthread_attr_destroy(&attr);
    }
  }
  // Keep a quarter of a small stack, or 256 KiB of a large one, for the
  // host and the C++ runtime below the deepest evaluation.
  stackLimit_ = nullptr;
  const char* top = static_cast<const char*>(stackTop);
  if (impl.stackLow && top > impl.stackLow) {
    auto avail = static_cast<size_t>(top - impl.stackLow);
    // With 8 MiB left a quarter would be 2 MiB, so the margin is 256 KiB; with 400 KiB left it is
    // 100 KiB.
    stackLimit_ = impl.stackLow + std::min<size_t>(256 * 1024, avail / 4);
  }
  maxDepth_ = impl.limits.callDepth;
}

Result<Value> Evaluator::evalScript(const Context& ctx, Scope* ec, const ScriptRef& script) {
  const ScriptRef* saved = script_;
  // script_ names the script whose tree is being walked. Block literals store a reference to it
  // when they are evaluated, so it has to be put back when a nested script ends, whether or not
  // that script failed.
  script_ = &script;
  Result<Value> r =
      script->statements ? evalStatements(ctx, ec, *script->statements) : Result<Value>(Value());
  script_ = saved;
  return r;
}

Result<Value> Evaluator::evalStatements(const Context& ctx, Scope* ec, const ast::Statements& st) {
  if (ctx.cancelled()) return fail(ctx.error());
  Result<Value> r = evalAssignOrPipeline(ctx, ec, st.first);
  for (const auto& s : st.rest) {
    // A failure must be returned before the next statement runs, because r is overwritten there.
    // Break and return signals count as failures here, so they end the sequence too.
    if (!r) return r;
    if (ctx.cancelled()) return fail(ctx.error());
    r = evalAssignOrPipeline(ctx, ec, s);
  }
  return r;
}

Result<Value> Evaluator::evalBlockBody(const Context& ctx, Scope* ec, const ast::Block& b) {
  // An empty body yields nil; otherwise the value is that of the last statement.
  Result<Value> r = Value();
  for (const auto& st : b.statements) {
    r = evalStatements(ctx, ec, st);
    if (!r) return r;
  }
  return r;
}

Result<Value> Evaluator::evalAssignOrPipeline(const Context& ctx, Scope* ec, const ast::AssignOrPipeline& a) {
  // In an assignment, first is the target and assign the right-hand side, which is evaluated
  // before the target's dot keys. Without an assignment, first is the first command of a pipeline.
  if (a.assign) {
    auto v = evalPipeline(ctx, ec, *a.assign);
    if (!v) return v;
    return assignCmd(ctx, ec, a.first, *v);
  }
  auto v = evalCmd(ctx, ec, a.first, Value());
  for (const auto& c : a.pipeline) {
    if (!v) return v;
    // Each result is piped into the next command. A nil result counts as no input, so
    // evalInvokable adds no argument for it.
    v = evalCmd(ctx, ec, c, std::move(*v));
  }
  return v;
}

Result<Value> Evaluator::evalPipeline(const Context& ctx, Scope* ec, const ast::Pipeline& p) {
  auto v = evalCmd(ctx, ec, p.first, Value());
  for (const auto& c : p.rest) {
    if (!v) return v;
    v = evalCmd(ctx, ec, c, std::move(*v));
  }
  return v;
}

// Runs one command. A bare word is looked up as a command, then as a macro, then given to the
// host's missing-command handler. Anything else is evaluated, and it is called only if arguments
// follow.
Result<Value> Evaluator::evalCmd(const Context& ctx, Scope* ec, const ast::Cmd& c, Value piped) {
  if (const ast::IdentNames* id = c.name.bareIdent()) {
    auto& impl = inst_->impl();
    ast::CmdCache& cache = c.cache;
    // The look-up result is kept on the tree node and holds only for the same frame and epoch. A
    // change to the commands or macros must therefore change commandEpoch, or this node would go
    // on using the old entry. A failed look-up is cached too, as two null pointers.
    if (cache.epoch != impl.commandEpoch || cache.frame != ec->frame) {
      Sym name = symOf(c.name.arg->arg);
      cache.command = ec->lookupInvokable(name).object();
      cache.macro = cache.command ? nullptr : reinterpret_cast<ast::ErasedFn>(ec->lookupMacro(name));
      cache.epoch = impl.commandEpoch;
      cache.frame = ec->frame;
    }
    if (cache.command) {
      Value cmd(cache.command);  // keeps it alive if the call redefines it
      return evalInvokable(ctx, ec, cmd, c, std::move(piped));
    }
    if (cache.macro) {
      if (auto g = enter(); !g) return std::unexpected(g.error());
      // Read before piped is moved into the macro's arguments.
      bool hasPipe = !piped.isNil();
      // A macro gets the syntax node and not evaluated arguments, so it decides which arguments
      // are evaluated, when and how often. It bypasses call(), which is why the depth guard is
      // taken here.
      MacroArgs m(this, ec, hasPipe, std::move(piped), &c);
      auto r = reinterpret_cast<MacroFn>(cache.macro)(ctx, m);
      leave();
      return r;
    }
    if (impl.missingBuiltin) {
      Value h = make<MissingHandlerInvokable>(id->joined, impl.missingBuiltin);
      return evalInvokable(ctx, ec, h, c, std::move(piped));
    }
    return fail("unknown command: " + id->joined);
  }
  // With no arguments this is a plain value and not a call: a variable holding a block yields the
  // block, and following it with an argument runs the block.
  if (c.invokeArgs.empty()) return evalArgOrDot(ctx, ec, c.name);
  auto v = evalArgOrDot(ctx, ec, c.name);
  if (!v) return v;
  if (!v->callable()) return fail("command is not invokable");
  return evalInvokable(ctx, ec, *v, c, std::move(piped));
}

Result<Value> Evaluator::evalInvokable(const Context& ctx, Scope* ec, const Value& callable,
                                       const ast::Cmd& c, Value piped) {
  InvocationArgs ia(this, inst_, ScopeRef(ec));
  ia.args = takeArgs();
  // A piped value becomes the first positional argument, ahead of the written ones.
  if (!piped.isNil()) ia.args.push_back(std::move(piped));
  ListObject* target = nullptr;
  for (const auto& a : c.invokeArgs) {
    const ast::IdentNames* id = a.bareIdent();
    // A bare word with a leading dash opens a switch, and the arguments after it go to that
    // switch's list until the next one opens. With the arguments 1 -a 2 3 -b, the positional list
    // is [1], a is [2, 3] and b is empty. Positional arguments therefore have to come before the
    // first switch.
    if (id && !id->joined.empty() && id->joined[0] == '-') {
      if (!ia.kwargs) ia.kwargs = std::make_unique<Switches>();
      Value list = make<ListObject>();
      // Points at the list object itself, so it stays valid when the Value that owns the list is
      // moved into kwargs below.
      target = list.as<ListObject>();
      std::string name = id->joined.substr(1);
      auto it =
          std::find_if(ia.kwargs->begin(), ia.kwargs->end(), [&](const auto& p) { return p.first == name; });
      if (it != ia.kwargs->end()) {
        // Repeating a switch replaces its earlier list; the two are not joined.
        it->second = std::move(list);
      } else {
        ia.kwargs->emplace_back(std::move(name), std::move(list));
      }
      continue;
    }
    Value quick;
    if (quickArg(ec, a, quick)) {
      if (target) {
        target->append(std::move(quick));
      } else {
        ia.args.push_back(std::move(quick));
      }
      continue;
    }
    auto v = evalArgOrDot(ctx, ec, a);
    if (!v) {
      // The vector came from takeArgs(), so it is handed back on this early exit as well as after
      // the call.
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

Result<Value> Evaluator::call(const Context& ctx, const Value& callable, InvocationArgs& args) {
  Callable* c = callable.callable();
  if (!c) return fail("command is not invokable");
  // Core commands reach script code only through this function again, so
  // the guard is taken there.
  if (callable.object()->isLeafCommand()) return c->invoke(ctx, args);
  if (auto g = enter(); !g) return std::unexpected(g.error());
  auto r = c->invoke(ctx, args);
  // Runs whether the call succeeded or failed, so that each successful enter() is matched.
  leave();
  return r;
}

// Handles the arguments that need no real evaluation. False means that the caller must use
// evalArgOrDot, and out is then untouched. True covers an unset variable as well, which leaves out
// as it was passed in, so callers pass a nil value.
bool Evaluator::quickArg(Scope* ec, const ast::ArgOrJustDot& a, Value& out) {
  const ast::ArgDotSuffix* ad = a.arg.get();
  if (!ad || !ad->dotSuffix.empty()) return false;
  const ast::CmdArg& ca = ad->arg;
  switch (ca.kind) {
    case ast::CmdArg::Kind::Var: {
      Value* v = ec->getVar(symOf(ca));
      if (v) out = *v;
      return true;
    }
    case ast::CmdArg::Kind::Literal:
      if (ca.literal->kind == ast::Literal::Kind::Int) {
        out = Value::integer(ca.literal->intValue);
        return true;
      }
      if (ca.literal->constantKnown) {
        out = ca.literal->constant;
        return true;
      }
      return false;
    case ast::CmdArg::Kind::Ident:
      // evalArg fills in word the first time the node is evaluated, so a word takes the slow path
      // once and this one afterwards.
      if (ca.word.isNil()) return false;
      out = ca.word;
      return true;
    default:
      return false;
  }
}

Sym Evaluator::symOf(const ast::CmdArg& a) {
  // Interned once and then kept on the node, so later evaluations skip the name table.
  if (!a.sym) a.sym = intern(a.kind == ast::CmdArg::Kind::Ident ? a.ident.joined : a.name);
  return a.sym;
}

Result<Value> Evaluator::dotKey(const Context& ctx, Scope* ec, const ast::DotSuffix& d) {
  if (d.isKey) {
    // A word key never changes, so its string value is made once. A pipeline key is evaluated on
    // every use, since its result can differ.
    if (d.keyValue.isNil()) d.keyValue = Value::string(d.key.joined);
    return d.keyValue;
  }
  return evalPipeline(ctx, ec, *d.pipeline);
}

Result<Value> Evaluator::evalArgOrDot(const Context& ctx, Scope* ec, const ast::ArgOrJustDot& a) {
  Result<Value> v;
  Pos pos;
  const std::vector<ast::DotSuffix>* suffixes;
  if (a.arg) {
    v = evalArg(ctx, ec, a.arg->arg);
    if (a.arg->dotSuffix.empty() || !v) return v;
    pos = a.arg->pos;
    suffixes = &a.arg->dotSuffix;
  } else {
    // With no leading argument the chain starts from the pseudo-variable named ".".
    v = evalPseudoVar(ctx, ".");
    if (!v) return v;
    pos = a.dot->pos;
    suffixes = &a.dot->dotSuffix;
  }
  for (const auto& d : *suffixes) {
    auto k = dotKey(ctx, ec, d);
    if (!k) return k;
    // Looking up a key in nil gives nil, so a missing step makes the whole chain nil and not an
    // error. Word keys are strings and so find nothing in a list; a list index has to come from a
    // pipeline key that yields an integer.
    v = indexLookup(*v, *k, pos);
    if (!v) return v;
  }
  return v;
}

Result<Value> Evaluator::evalArg(const Context& ctx, Scope* ec, const ast::CmdArg& a) {
  using K = ast::CmdArg::Kind;
  switch (a.kind) {
    case K::Literal:
      return evalLiteral(ctx, ec, *a.literal);
    case K::Ident:
      if (a.word.isNil()) a.word = Value::string(a.ident.joined);
      return a.word;
    case K::Var: {
      Value* v = ec->getVar(symOf(a));
      return v ? *v : Value();
    }
    case K::PseudoVar:
      return evalPseudoVar(ctx, a.name);
    case K::MaybeSub:
      if (!a.sub) return Value();
      return evalPipeline(ctx, ec, *a.sub);
    case K::ListOrHash:
      return evalListOrHash(ctx, ec, *a.listOrHash);
    case K::Block:
      // The block takes a reference to the current script and scope, so its tree and variables
      // stay alive after this evaluation ends.
      return make<BlockObject>(*script_, a.block.get(), ScopeRef(ec));
  }
  return Value();
}

Result<Value> Evaluator::evalPseudoVar(const Context& ctx, const std::string& name) {
  Scope* root = inst_->impl().root.get();
  // Handlers registered by name come first; the host's catch-all sees only names that have none.
  if (root->pseudoVars) {
    auto it = root->pseudoVars->find(name);
    if (it != root->pseudoVars->end()) return it->second->get(ctx, name);
  }
  if (auto& m = inst_->impl().missingPseudoVar) return m->get(ctx, name);
  return fail(fmt::format("unknown pseudo-variable: '{}'", name));
}

Result<Value> Evaluator::evalListOrHash(const Context& ctx, Scope* ec, const ast::ListOrHash& l) {
  if (l.emptyHash) return make<HashObject>();
  if (l.emptyList || l.elements.empty()) return make<ListObject>();
  // The first element decides: with no right side the literal is a list, otherwise a hash. A later
  // element of the other form fails.
  if (!l.elements.front().right) {
    std::vector<Value> items;
    items.reserve(l.elements.size());
    for (const auto& e : l.elements) {
      if (e.right) return fail("miss-match of lists and hash");
      auto v = evalArgOrDot(ctx, ec, e.left);
      if (!v) return v;
      items.push_back(std::move(*v));
    }
    return make<ListObject>(std::move(items));
  }
  Value hv = make<HashObject>();
  auto* h = hv.as<HashObject>();
  for (const auto& e : l.elements) {
    if (!e.right) return fail("miss-match of lists and hash");
    // Keys may be any expression; the value is turned into text before it is stored.
    auto k = evalArgOrDot(ctx, ec, e.left);
    if (!k) return k;
    auto v = evalArgOrDot(ctx, ec, *e.right);
    if (!v) return v;
    (void)h->setValue(k->str(), std::move(*v));
  }
  return hv;
}

namespace {
// The text of a valid escape, or null.
const char* escapeText(const std::string& tok) {
  // The token is the backslash together with the one character after it.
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

Result<Value> Evaluator::evalLiteral(const Context& ctx, Scope* ec, const ast::Literal& l) {
  using K = ast::Literal::Kind;
  if (l.kind == K::Int) return Value::integer(l.intValue);
  // Set once the literal is known to have the same text on every run, so the spans are joined only
  // once.
  if (l.constantKnown) return l.constant;
  if (l.kind == K::SingleStrInter) {
    std::string s;
    for (const auto& p : l.singleSpans) s += p;
    l.constant = Value::string(std::move(s));
    l.constantKnown = true;
    return l.constant;
  }
  // Only plain text and valid escapes make a constant; variables and subexpressions have to be
  // read each time. An invalid escape is left out, so interpolate() reports it on every run.
  bool constant = std::all_of(l.doubleSpans.begin(), l.doubleSpans.end(), [](const ast::DoubleStringSpan& s) {
    return s.kind == ast::DoubleStringSpan::Kind::Chars ||
           (s.kind == ast::DoubleStringSpan::Kind::Escaped && escapeText(s.text));
  });
  auto v = interpolate(ctx, ec, l);
  if (v && constant) {
    l.constant = *v;
    l.constantKnown = true;
  }
  return v;
}

Result<Value> Evaluator::interpolate(const Context& ctx, Scope* ec, const ast::Literal& l) {
  using K = ast::DoubleStringSpan::Kind;
  std::string out;
  for (const auto& sp : l.doubleSpans) {
    switch (sp.kind) {
      case K::Chars:
        out += sp.text;
        break;
      case K::Escaped: {
        const char* e = escapeText(sp.text);
        if (!e) return fail("unrecognised escaped pattern: \\" + sp.text);
        out += e;
        break;
      }
      case K::IdentRef: {
        // The span's text starts with the variable marker, which is not part of the name.
        if (!sp.sym) sp.sym = intern(std::string_view(sp.text).substr(1));
        // An unset variable adds nothing to the text.
        if (Value* v = ec->getVar(sp.sym)) v->appendStr(out);
        break;
      }
      case K::LongIdentRef:
        if (auto r = interpolateLongIdent(ctx, ec, *sp.longIdent, out); !r) return std::unexpected(r.error());
        break;
      case K::SubExpr: {
        auto v = evalPipeline(ctx, ec, *sp.subExpr);
        if (!v) return v;
        v->appendStr(out);
        break;
      }
    }
  }
  return Value::string(std::move(out));
}

Result<void> Evaluator::interpolateLongIdent(const Context& ctx, Scope* ec, const ast::LongIdent& li,
                                             std::string& out) {
  if (!li.sym) li.sym = intern(li.varName);
  Value* start = ec->getVar(li.sym);
  // An unset variable adds nothing, but a nil met later, with keys still to apply, is an error.
  // This is stricter than evalArgOrDot, where looking into nil yields nil.
  if (!start) return {};
  // Held by value, because a pipeline key below may run code that assigns to the same variable.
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
      auto k = evalPipeline(ctx, ec, *d.pipeline);
      if (!k) return std::unexpected(k.error());
      key = std::move(*k);
    }
    auto next = indexLookup(cur, key, Pos{});
    if (!next) return std::unexpected(next.error());
    cur = std::move(*next);
  }
  cur.appendStr(out);
  return {};
}

Result<Value> Evaluator::assignCmd(const Context& ctx, Scope* ec, const ast::Cmd& target, const Value& v) {
  // The target is parsed as a command, so a second word on the left side shows up as an argument.
  if (!target.invokeArgs.empty()) return fail("cannot assign to multiple values");
  return assignArgOrDot(ctx, ec, target.name, v);
}

Result<Value> Evaluator::assignPseudo(const Context& ctx, const std::string& name, const Value& v) {
  Scope* root = inst_->impl().root.get();
  if (root->pseudoVars) {
    auto it = root->pseudoVars->find(name);
    if (it != root->pseudoVars->end()) {
      // The handler's own failure is passed on; on success the assigned value is the result, as
      // for ordinary variables.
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

// Without dot suffixes this sets the variable or pseudo-variable itself. With them it reads every
// step but the last and writes through the last: assigning to a.b.c reads a, looks up b in it and
// sets c in the result. Steps that do not exist are not created; they give nil, and the final
// write to nil fails.
Result<Value> Evaluator::assignArgOrDot(const Context& ctx, Scope* ec, const ast::ArgOrJustDot& a,
                                        const Value& v) {
  using K = ast::CmdArg::Kind;
  Result<Value> cur;
  Pos pos;
  const std::vector<ast::DotSuffix>* suffixes;
  if (a.arg) {
    const ast::CmdArg& arg = a.arg->arg;
    if (a.arg->dotSuffix.empty()) {
      switch (arg.kind) {
        case K::Ident:
          ec->setOrDefineVar(symOf(arg), v);
          return v;
        case K::PseudoVar:
          return assignPseudo(ctx, arg.name, v);
        case K::Literal:
          return fail("cannot assign to a literal value");
        case K::Var:
          return fail("cannot assign to a dereferenced variable");
        case K::MaybeSub:
          return fail("cannot assign to a subexpression");
        case K::ListOrHash:
          return fail("cannot assign to a list or hash");
        case K::Block:
          return fail("cannot assign to a block");
      }
    }
    if (arg.kind == K::Ident) {
      Value* var = ec->getVar(symOf(arg));
      // An unset variable starts the chain as nil, so indexAssign reports the error with its
      // position.
      cur = var ? *var : Value();
    } else if (arg.kind == K::Var) {
      return fail("cannot assign to a dereferenced variable");
    } else {
      cur = evalArg(ctx, ec, arg);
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
    auto k = dotKey(ctx, ec, (*suffixes)[i]);
    if (!k) return k;
    // The last key is the one written. The collection in cur is changed in place, and nothing is
    // stored back into the variable.
    if (i + 1 == suffixes->size()) return indexAssign(*cur, *k, v, pos);
    cur = indexLookup(*cur, *k, pos);
    if (!cur) return cur;
  }
  return v;
}

// Runs a block in a new child of the scope it captured. Parameters without an argument are not
// bound, and extra arguments are ignored. A return signal passes through to the enclosing
// procedure, unlike in invokeProc.
Result<Value> Evaluator::invokeBlock(const Context& ctx, const ScriptRef& script, const ast::Block& b,
                                     const ScopeRef& captured, InvocationArgs& args) {
  ScopeRef child = Scope::fork(captured.get());
  // The parameter names are interned on the first run and kept on the node; differing sizes mean
  // that this has not been done yet.
  if (b.syms.size() != b.names.size()) {
    b.syms.clear();
    for (const auto& n : b.names) b.syms.push_back(intern(n));
  }
  for (size_t i = 0; i < b.syms.size() && i < args.args.size(); ++i)
    child->setOrDefineVar(b.syms[i], args.args[i]);
  const ScriptRef* saved = script_;
  // Block literals inside the body must record the script that owns this tree, which may not be
  // the caller's.
  script_ = &script;
  auto r = evalBlockBody(ctx, child.get(), b);
  script_ = saved;
  dropCallScope(child);
  return r;
}

// Breaks the cycle left when a call's own variables hold closures over that same call scope. The
// caller must still hold s, so that the scope survives the clearing.
void Evaluator::dropCallScope(ScopeRef& s) {
  Scope* p = s.get();
  if (p->refs <= 1) return;
  uint32_t internal = 0;
  p->vars.forEach([&](const Value& v) {
    // A closure that is also held elsewhere, such as one being returned, still needs these
    // variables, so it is not counted.
    if (!v.isUnique()) return;
    if (auto* b = v.as<BlockObject>(); b && b->scope() == p) ++internal;
    if (auto* f = v.as<ProcObject>(); f && f->scope() == p) ++internal;
  });
  // One reference is the caller's. With two local procedures refs is 3 and internal is 2, so
  // nothing outside can reach the scope and its variables can go. If one of the two is also
  // returned, internal is 1 and everything stays.
  if (internal == p->refs - 1) p->vars.clear();
}

Result<Value> Evaluator::invokeProc(const Context& ctx, const ScriptRef& script, const ast::Block& b,
                                    const ScopeRef& closure, InvocationArgs& args) {
  ScopeRef child = Scope::fork(closure.get());
  if (b.syms.size() != b.names.size()) {
    b.syms.clear();
    for (const auto& n : b.names) b.syms.push_back(intern(n));
  }
  for (size_t i = 0; i < b.syms.size(); ++i) {
    // Every parameter is bound, with nil for a missing argument, whereas invokeBlock leaves it
    // unbound.
    child->setOrDefineVar(b.syms[i], i < args.args.size() ? args.args[i] : Value());
  }
  const ScriptRef* saved = script_;
  script_ = &script;
  auto r = evalBlockBody(ctx, child.get(), b);
  script_ = saved;
  dropCallScope(child);
  if (!r) {
    // The procedure is where a return signal stops and becomes the result. find() sees it even
    // under position wrappers. Other errors, including break signals, go on to the caller.
    if (const Error* ret = r.error().find(Error::Kind::Return)) return ret->ret();
  }
  return r;
}

Result<Value> indexLookup(const Value& coll, const Value& key, Pos pos) {
  if (coll.isNil()) return Value();
  if (Listable* l = coll.listable()) {
    if (!key.isInt()) return Value();
    int64_t n = l->len();
    int64_t i = key.asInt();
    if (i >= 0 && i < n) return l->index(i);
    // Negative indexes count from the end. In a list of 3, -1 reads item 2 and -3 reads item 0,
    // while -4 and 3 give nil.
    if (i < 0 && i >= -n) return l->index(n + i);
    return Value();
  }
  if (Hashable* h = coll.hashable()) {
    const std::string* k = key.asString();
    if (!k) return Value();
    return h->value(*k);
  }
  return fail(Error::withPos(Error::badUsage("index only support on lists and hashes"), pos));
}

Result<Value> indexAssign(const Value& coll, const Value& key, const Value& v, Pos pos) {
  // Reading from nil gives nil, but there is nothing to write into, so this is an error.
  if (coll.isNil()) return fail(Error::withPos(Error::badUsage("assigning to nil index value"), pos));
  if (ModListable* l = coll.modListable()) {
    if (!key.isInt()) return Value();
    int64_t n = l->len();
    int64_t i = key.asInt();
    // In a list of 3, -1 becomes 2; -4 becomes -1 and fails the range test.
    if (i < 0) i += n;
    if (i >= 0 && i < n) {
      if (auto r = l->setIndex(i, v); !r) return std::unexpected(r.error());
    }
    return v;
  }
  if (ModHashable* h = coll.modHashable()) {
    const std::string* k = key.asString();
    if (!k) return Value();
    if (auto r = h->setValue(*k, v); !r) return std::unexpected(r.error());
    return v;
  }
  return fail(Error::withPos(Error::badUsage("list or hash cannot be modified"), pos));
}

// --- macro arguments ---

bool MacroArgs::identIs(size_t i, std::string_view word) const {
  // Positions count from the first argument not yet shifted off: after one shiftIdent, i = 0 means
  // invokeArgs[1].
  size_t k = argShift + i;
  if (k >= ast->invokeArgs.size()) return false;
  const ast::IdentNames* id = ast->invokeArgs[k].bareIdent();
  return id && id->joined == word;
}

bool MacroArgs::shiftIdent(std::string& name) {
  if (nargs() == 0) return false;
  const ast::IdentNames* id = ast->invokeArgs[argShift].bareIdent();
  // When the next argument is not a bare word, neither name nor argShift changes, so a macro can
  // try another form.
  if (!id) return false;
  name = id->joined;
  ++argShift;
  return true;
}

Result<Value> MacroArgs::evalArg(const Context& ctx, size_t i) {
  size_t k = argShift + i;
  if (k >= ast->invokeArgs.size()) return fail("not enough arguments");
  Value quick;
  if (eval->quickArg(ec, ast->invokeArgs[k], quick)) return quick;
  return eval->evalArgOrDot(ctx, ec, ast->invokeArgs[k]);
}

// Prepares a body argument once so that a macro can pass it to run() many times. A literal is kept
// as a pointer into the tree; anything else is evaluated here, and its value is reused for each
// run.
Result<MacroArgs::Runner> MacroArgs::blockRunner(const Context& ctx, size_t i) {
  size_t k = argShift + i;
  if (k >= ast->invokeArgs.size()) return fail("not enough arguments");
  const ast::ArgOrJustDot& a = ast->invokeArgs[k];
  // A block literal runs in the calling scope; no value needs to be made.
  if (a.arg && a.arg->dotSuffix.empty() && a.arg->arg.kind == ast::CmdArg::Kind::Block) {
    return Runner{a.arg->arg.block.get(), Value()};
  }
  auto v = eval->evalArgOrDot(ctx, ec, a);
  if (!v) return std::unexpected(v.error());
  return Runner{nullptr, std::move(*v)};
}

// Runs a body in the macro's calling scope. No child scope is made, even for a block held in a
// variable, so what the body and its parameters set is set from that scope. A string value is
// taken as the name of a command to call with the values as arguments.
Result<Value> MacroArgs::run(const Context& ctx, const Runner& r, std::span<const Value> values) {
  const ast::Block* b = r.literal;
  const ScriptRef* script = nullptr;
  if (!b) {
    if (auto* bo = r.value.as<BlockObject>()) {
      b = &bo->block();
      // Set only for a block value, which may come from another script. A literal belongs to the
      // script already running, so script_ needs no change for it.
      script = &bo->script();
    }
  }
  if (b) {
    if (b->syms.size() != b->names.size()) {
      b->syms.clear();
      for (const auto& n : b->names) b->syms.push_back(eval->intern(n));
    }
    for (size_t k = 0; k < b->syms.size() && k < values.size(); ++k)
      ec->setOrDefineVar(b->syms[k], values[k]);
    if (!script) return eval->evalBlockBody(ctx, ec, *b);
    const ScriptRef* saved = eval->script_;
    eval->script_ = script;
    auto res = eval->evalBlockBody(ctx, ec, *b);
    eval->script_ = saved;
    return res;
  }
  if (const std::string* name = r.value.asString()) {
    // Looked up on each run, so a body that redefines the command affects the next round. Macros
    // are not searched here.
    Value cmd = ec->lookupInvokable(eval->intern(*name));
    if (cmd.isNil()) return fail("'" + *name + "' is not invokable");
    InvocationArgs ia(eval, eval->inst(), ScopeRef(ec));
    ia.args.assign(values.begin(), values.end());
    return eval->call(ctx, cmd, ia);
  }
  return fail("expected an invokable arg");
}

// For a body that runs once; a macro that repeats its body should keep the runner, so that the
// argument is not evaluated again each time.
Result<Value> MacroArgs::evalBlock(const Context& ctx, size_t i, std::span<const Value> values) {
  auto r = blockRunner(ctx, i);
  if (!r) return std::unexpected(r.error());
  return run(ctx, *r, values);
}

}  // namespace tesk
