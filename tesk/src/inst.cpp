// The instance, host commands, argument binding and script callables.

#include "tesk/inst.h"

#include <fmt/format.h>

#include <iostream>
#include <iterator>

#include "eval.h"

namespace tesk {
namespace {

class NativePseudoVar final : public PseudoVar {
 public:
  explicit NativePseudoVar(std::shared_ptr<PseudoVarHandler> h) : h_(std::move(h)) {}
  Result<Value> get(const Context& ctx, const std::string&) override {
    auto h = h_->get(ctx);
    if (!h) return std::unexpected(h.error());
    return fromHostValue(*h);
  }
  Result<void> set(const Context& ctx, const std::string&, const Value& v) override {
    auto* m = dynamic_cast<ModifiablePseudoVarHandler*>(h_.get());
    if (!m) return fail("cannot set read-only pseudo-var");
    bool ok;
    HostValue h = toHostValue(v, &ok);
    return m->set(ctx, ok ? h : HostValue(v));
  }

 private:
  std::shared_ptr<PseudoVarHandler> h_;
};

class NativeMissingPseudoVar final : public PseudoVar {
 public:
  explicit NativeMissingPseudoVar(std::shared_ptr<MissingPseudoVarHandler> h) : h_(std::move(h)) {}
  Result<Value> get(const Context& ctx, const std::string& name) override {
    auto h = h_->get(ctx, name);
    if (!h) return std::unexpected(h.error());
    return fromHostValue(*h);
  }
  Result<void> set(const Context& ctx, const std::string& name, const Value& v) override {
    auto* m = dynamic_cast<MissingModifiablePseudoVarHandler*>(h_.get());
    if (!m) return fail("cannot set read-only pseudo-var");
    bool ok;
    HostValue h = toHostValue(v, &ok);
    return m->set(ctx, name, ok ? h : HostValue(v));
  }

 private:
  std::shared_ptr<MissingPseudoVarHandler> h_;
};

Result<Value> callHost(const Context& ctx, const BuiltinHandler& fn, InvocationArgs& args) {
  CallArgs ca(args);
  auto r = fn(ctx, ca);
  if (!r) return std::unexpected(r.error());
  return fromHostValue(*r);
}

}  // namespace

Result<Value> UserBuiltin::invoke(const Context& ctx, InvocationArgs& args) {
  return callHost(ctx, fn_, args);
}
Result<Value> HostFunction::invoke(const Context& ctx, InvocationArgs& args) {
  return callHost(ctx, fn_, args);
}

Result<Value> MissingHandlerInvokable::invoke(const Context& ctx, InvocationArgs& args) {
  CallArgs ca(args);
  auto r = h_(ctx, name_, ca);
  if (!r) return std::unexpected(r.error());
  return fromHostValue(*r);
}

Result<ScriptRef> Inst::Impl::parseCached(std::string_view filename, std::string_view text) {
  std::string key;
  key.reserve(filename.size() + 1 + text.size());
  key.append(filename).push_back('\0');
  key.append(text);
  if (auto it = parseCache.find(key); it != parseCache.end()) return it->second;
  auto s = parse(filename, text, limits.parseDepth);
  if (!s) return std::unexpected(s.error());
  if (parseCache.size() >= limits.parseCacheEntries) parseCache.clear();
  parseCache.emplace(std::move(key), *s);
  return *s;
}

Inst::Inst(const std::vector<InstOption>& options) : impl_(std::make_unique<Impl>(this)) {
  impl_->root = Scope::makeRoot();
  installCore(*impl_->root, impl_->evaluator);
  for (const auto& o : options) o(*this);
}

Inst::~Inst() {
  auto g = lock();
  // Procedures and blocks stored in the root refer back to it; drop them so
  // the scopes can be freed.
  Scope* root = impl_->root.get();
  root->commands.reset();
  root->vars.clear();
  root->pseudoVars.reset();
  impl_->parseCache.clear();
  impl_.reset();
}

Result<Value> Inst::evalValue(const Context& ctx, std::string_view text, const EvalOptions& opts) {
  auto g = lock();
  auto& impl = *impl_;
  auto script = impl.parseCached(opts.filename, text);
  if (!script) return std::unexpected(script.error());
  ScopeRef scope = impl.root;
  if (opts.forkEnv) {
    scope = Scope::forkAndIsolate(impl.root.get());
    ++impl.commandEpoch;
  }
  Evaluator& e = impl.evaluator;
  bool top = e.depth_ == 0;
  if (top) {
    char probe;
    e.resetDepth(&probe);
  }
  auto r = e.evalScript(ctx, scope.get(), *script);
  if (top) e.depth_ = 0;
  // Procedures defined in a fresh environment live for this evaluation; they
  // point back at the scope, so drop them to let it go.
  if (opts.forkEnv) {
    scope->commands.reset();
    ++impl.commandEpoch;
  }
  if (!r && r.error().has(Error::Kind::Halt)) return Value();
  return r;
}

Result<HostValue> Inst::eval(const Context& ctx, std::string_view text, const EvalOptions& opts) {
  auto g = lock();
  auto v = evalValue(ctx, text, opts);
  if (!v) return std::unexpected(v.error());
  bool ok;
  HostValue h = toHostValue(*v, &ok);
  if (!ok) return HostValue(*v);
  return h;
}

Result<HostValue> Inst::eval(const Context& ctx, std::istream& in, const EvalOptions& opts) {
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("read error");
  return eval(ctx, text, opts);
}

void Inst::setVar(std::string_view name, const HostValue& value) {
  auto g = lock();
  auto v = fromHostValue(value);
  if (!v) return;
  impl_->root->setOrDefineVar(impl_->evaluator.intern(name), *v);
}

void Inst::setPseudoVar(const std::string& name, std::shared_ptr<PseudoVarHandler> handler) {
  auto g = lock();
  Scope* root = impl_->root.get();
  if (!root->pseudoVars)
    root->pseudoVars = std::make_unique<std::unordered_map<std::string, std::shared_ptr<PseudoVar>>>();
  (*root->pseudoVars)[name] = std::make_shared<NativePseudoVar>(std::move(handler));
}

void Inst::setMissingPseudoVarHandler(std::shared_ptr<MissingPseudoVarHandler> handler) {
  auto g = lock();
  impl_->missingPseudoVar = handler ? std::make_shared<NativeMissingPseudoVar>(std::move(handler)) : nullptr;
}

void Inst::setBuiltin(const std::string& name, BuiltinHandler handler) {
  auto g = lock();
  Scope* root = impl_->root.get();
  if (!root->commands) root->commands = std::make_unique<std::unordered_map<Sym, Value>>();
  (*root->commands)[impl_->evaluator.intern(name)] = make<UserBuiltin>(std::move(handler));
  ++impl_->commandEpoch;
}

void Inst::setBuiltinInvokable(const std::string& name, const Invokable& inv) {
  auto g = lock();
  Scope* root = impl_->root.get();
  if (!root->commands) root->commands = std::make_unique<std::unordered_map<Sym, Value>>();
  Sym s = impl_->evaluator.intern(name);
  if (inv.callable_.isNil()) {
    root->commands->erase(s);
  } else {
    (*root->commands)[s] = inv.callable_;
  }
  ++impl_->commandEpoch;
}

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
  impl_->parseCache.clear();
}

InstOption withModule(std::string name, Module commands) {
  return [name = std::move(name), commands = std::move(commands)](Inst& inst) {
    for (const auto& [cmd, fn] : commands) inst.setBuiltin(name + ":" + cmd, fn);
  };
}
InstOption withOut(std::ostream* out) {
  return [out](Inst& inst) { inst.setOut(out); };
}
InstOption withMissingBuiltinHandler(MissingBuiltinHandler h) {
  return [h = std::move(h)](Inst& inst) { inst.setMissingBuiltinHandler(h); };
}
InstOption withEchoPrinter(EchoPrinter p) {
  return [p = std::move(p)](Inst& inst) { inst.setEchoPrinter(p); };
}
InstOption withLimits(Limits l) {
  return [l](Inst& inst) { inst.setLimits(l); };
}

// --- invocation arguments ---

Result<void> InvocationArgs::expectArgn(size_t n) const {
  if (args.size() < n) return std::unexpected(argCountError(n));
  return {};
}

Result<int64_t> InvocationArgs::intArg(size_t i) const {
  if (i >= args.size()) return std::unexpected(argCountError(i));
  if (!args[i].isInt()) return fail("expected an int arg");
  return args[i].asInt();
}

Result<Value> InvocationArgs::invokableArg(size_t i) const {
  if (i >= args.size()) return std::unexpected(argCountError(i));
  const Value& v = args[i];
  if (const std::string* name = v.asString()) {
    Value cmd = ec->lookupInvokable(eval->intern(*name));
    if (cmd.isNil()) return fail("'" + *name + "' is not invokable");
    return cmd;
  }
  if (v.callable()) return v;
  return fail("expected an invokable arg");
}

ListObject* InvocationArgs::switchValues(std::string_view name) const {
  if (!kwargs) return nullptr;
  for (auto& [k, v] : *kwargs) {
    if (k == name) return v.as<ListObject>();
  }
  return nullptr;
}

// --- CallArgs ---

Result<void> CallArgs::bindAll(std::span<Dest> dests) {
  if (nargs() < dests.size()) return fail("wrong number of arguments");
  for (size_t k = 0; k < dests.size(); ++k) {
    if (auto r = bindOne(a_.args[pos_ + k], dests[k]); !r) return r;
  }
  pos_ += dests.size();
  return {};
}

namespace {
bool isProxy(const Value& v) {
  Kind k = v.kind();
  return k == Kind::Proxy || k == Kind::ListableProxy || k == Kind::StructProxy;
}
}  // namespace

bool CallArgs::canBindAll(std::span<Dest> dests) const {
  if (nargs() < dests.size()) return false;
  for (size_t k = 0; k < dests.size(); ++k) {
    const Value& v = a_.args[pos_ + k];
    const Dest& d = dests[k];
    if (d.k_ == Dest::K::Text) continue;
    if (d.k_ == Dest::K::Int) {
      if (!v.isInt()) return false;
      continue;
    }
    if (v.isNil()) continue;
    if (isProxy(v)) {
      if (d.k_ != Dest::K::Slot) return false;
      continue;
    }
  }
  return true;
}

Result<void> CallArgs::bindOne(const Value& v, Dest& d) {
  using K = Dest::K;
  switch (d.k_) {
    case K::Invokable: {
      Value callable;
      if (const std::string* name = v.asString()) {
        callable = a_.ec->lookupInvokable(a_.eval->intern(*name));
        if (callable.isNil()) return fail("'" + *name + "' is not invokable");
      } else if (v.callable()) {
        callable = v;
      } else {
        return fail("exepected invokable");
      }
      auto* inv = static_cast<Invokable*>(d.p_);
      inv->callable_ = std::move(callable);
      inv->eval_ = a_.eval;
      inv->inst_ = a_.inst;
      inv->ec_ = a_.ec;
      return {};
    }
    case K::Iterable:
      if (!v.iterable()) return fail("exepected iterable");
      *static_cast<Value*>(d.p_) = v;
      return {};
    case K::Object:
      *static_cast<Value*>(d.p_) = v;
      return {};
    case K::ModListable:
      if (!v.modListable()) return fail("exepected listable");
      *static_cast<Value*>(d.p_) = v;
      return {};
    case K::Listable:
      if (!v.listable()) return fail("exepected listable");
      *static_cast<Value*>(d.p_) = v;
      return {};
    case K::Hashable:
      if (!v.hashable()) return fail("exepected hashable");
      *static_cast<Value*>(d.p_) = v;
      return {};
    case K::Host: {
      auto h = toHostValueChecked(v);
      if (!h) return std::unexpected(h.error());
      *static_cast<HostValue*>(d.p_) = std::move(*h);
      return {};
    }
    case K::Text:
      *static_cast<std::string*>(d.p_) = v.str();
      return {};
    case K::Int:
      if (!v.isInt()) return fail("invalid arg");
      *static_cast<int64_t*>(d.p_) = v.asInt();
      return {};
    case K::Slot: {
      HostValue offered;
      if (auto* p = v.as<ProxyObject>()) {
        offered = p->host();
      } else if (auto* o = v.as<OpaqueObject>()) {
        offered = o->host();
      } else if (auto* l = v.as<ListableProxyObject>()) {
        offered = l->origin();
      } else if (auto* s = v.as<StructProxyObject>()) {
        offered = s->origin();
      } else {
        offered = HostValue(v);
      }
      const HostValue* cur = &offered;
      for (int guard = 0; cur && guard < 64; ++guard) {
        if (d.assign_(*cur)) return {};
        auto* r = cur->get<HostRef>();
        cur = r ? r->target.get() : nullptr;
      }
      return {};
    }
  }
  return {};
}

bool CallArgs::isTopLevel() const {
  Scope* s = a_.ec.get();
  return !s->parent || s->root == s;
}

Result<void> CallArgs::bindSwitch(std::string_view name, Dest dest) {
  ListObject* l = a_.switchValues(name);
  if (!l || l->items().size() != 1) return {};
  return bindOne(l->items()[0], dest);
}

// --- Invokable ---

Result<Value> Invokable::invokeValues(const Context& ctx, std::vector<Value> args) const {
  if (callable_.isNil()) return Value();
  auto g = inst_->lock();
  Evaluator& e = *eval_;
  bool top = e.depth_ == 0;
  if (top) {
    char probe;
    e.resetDepth(&probe);
  }
  InvocationArgs ia(eval_, inst_, ec_);
  ia.args = std::move(args);
  auto r = e.call(ctx, callable_, ia);
  if (top) e.depth_ = 0;
  return r;
}

Result<HostValue> Invokable::invoke(const Context& ctx, const std::vector<HostValue>& args) const {
  if (callable_.isNil()) return HostValue();
  auto g = inst_->lock();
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
  if (!h) return h;
  if (!ok) return fail("the result of the invokable cannot be converted to a host value");
  return h;
}

}  // namespace tesk
