#pragma once

// Evaluator internals: scopes, the tree walker, macro arguments and the
// callable objects that live in command tables.
//
// Scopes. Every instance has a root scope. Blocks and procedure calls run in
// child scopes; an evaluation that asks for a fresh environment gets an
// isolated child of the root. A scope's variable table is created with its
// first variable, and setVar stops at the first scope that has no table yet:
// an assignment updates an outer variable only when every scope in between
// already holds a variable; otherwise it defines a local one. Procedures are
// registered in the nearest "user command frame" (the root or an isolated
// scope), which are also the only scopes with command tables.
//
// Command look-ups are cached in the syntax tree, keyed by the instance's
// command epoch (bumped by every change of a command table) and the scope's
// command frame.

#include <memory>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tesk/ast.h"
#include "tesk/inst.h"

namespace tesk {

class MacroArgs;
using BuiltinFn = Result<Value> (*)(const Context&, InvocationArgs&);
using MacroFn = Result<Value> (*)(const Context&, MacroArgs&);
using ScriptRef = std::shared_ptr<const ast::Script>;

// Name -> value table; linear for a few names, indexed beyond.
class VarTable {
 public:
  Value* find(Sym s) {
    if (index_) {
      auto it = index_->find(s);
      return it == index_->end() ? nullptr : &vals_[it->second].second;
    }
    for (auto& [k, v] : vals_)
      if (k == s) return &v;
    return nullptr;
  }
  void define(Sym s, Value v);
  [[nodiscard]] bool empty() const { return vals_.empty(); }
  template <typename F>
  void forEach(F&& f) const {
    for (const auto& kv : vals_) f(kv.second);
  }
  // Hands every value to the sink; keeps the storage for reuse.
  void takeValues(ValueSink& sink) {
    for (auto& kv : vals_) sink.put(std::move(kv.second));
    clear();
  }
  // Keeps the storage for reuse.
  void clear() {
    vals_.clear();
    index_.reset();
  }

 private:
  std::vector<std::pair<Sym, Value>> vals_;
  std::unique_ptr<std::unordered_map<Sym, size_t>> index_;
};

class PseudoVar {
 public:
  virtual ~PseudoVar() = default;
  virtual Result<Value> get(const Context& ctx, const std::string& name) = 0;
  virtual Result<void> set(const Context& ctx, const std::string& name, const Value& v) = 0;
};

class Scope final : public Counted {
 public:
  Scope* root = nullptr;  // the root points to itself
  Heap* heap = nullptr;   // root only: where its children are tracked
  ScopeRef parent;
  Scope* frame = nullptr;  // nearest user-command frame, this one included
  bool userCommandFrame = false;
  std::unique_ptr<std::unordered_map<Sym, Value>> commands;
  std::unique_ptr<std::unordered_map<Sym, MacroFn>> macros;
  VarTable vars;
  std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<PseudoVar>>> pseudoVars;
  std::vector<Scope*> spare;  // root only: dropped children kept for reuse
  static constexpr size_t kMaxSpare = 256;

  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() override;
  static Scope* make(Scope* root);
  static ScopeRef makeRoot(Heap* heap);
  // A child for a block or procedure invocation.
  static ScopeRef fork(Scope* parent);
  // An isolated child of the root, itself a command frame.
  static ScopeRef forkAndIsolate(Scope* root);

  Value* getVar(Sym name) {
    for (Scope* s = this; s; s = s->parent.get()) {
      if (Value* v = s->vars.find(name)) return v;
    }
    return nullptr;
  }
  bool setVar(Sym name, const Value& v) {
    for (Scope* s = this; s; s = s->parent.get()) {
      if (s->vars.empty()) return false;
      if (Value* slot = s->vars.find(name)) {
        *slot = v;
        return true;
      }
    }
    return false;
  }
  void setOrDefineVar(Sym name, const Value& v) {
    if (!setVar(name, v)) vars.define(name, v);
  }
  [[nodiscard]] Value lookupInvokable(Sym name) const;
  [[nodiscard]] MacroFn lookupMacro(Sym name) const;

 private:
  void takeChildren(ValueSink& sink) override;
  void traceChildren(Tracer& t) override;
  GcLink* gcLink() override { return &link_; }
  // Parks a dropped child in the root's spares instead of freeing it.
  void dispose() override;
  GcLink link_;
};

struct InstLimits;

// Walks the tree. One per instance; holds no evaluation state besides the
// call depth and the script whose tree is being walked.
class Evaluator {
 public:
  Evaluator(Inst* inst, Heap* heap);

  Result<Value> evalScript(const Context& ctx, Scope* ec, const ScriptRef& script);
  Result<Value> evalStatements(const Context& ctx, Scope* ec, const ast::Statements& st);
  Result<Value> evalBlockBody(const Context& ctx, Scope* ec, const ast::Block& b);
  Result<Value> evalAssignOrPipeline(const Context& ctx, Scope* ec, const ast::AssignOrPipeline& a);
  Result<Value> evalPipeline(const Context& ctx, Scope* ec, const ast::Pipeline& p);
  Result<Value> evalCmd(const Context& ctx, Scope* ec, const ast::Cmd& c, Value piped);
  Result<Value> evalInvokable(const Context& ctx, Scope* ec, const Value& callable, const ast::Cmd& c,
                              Value piped);
  Result<Value> evalArgOrDot(const Context& ctx, Scope* ec, const ast::ArgOrJustDot& a);
  Result<Value> evalArg(const Context& ctx, Scope* ec, const ast::CmdArg& a);
  Result<Value> evalPseudoVar(const Context& ctx, const std::string& name);

  // Calls a callable value with already evaluated arguments.
  Result<Value> call(const Context& ctx, const Value& callable, InvocationArgs& args);
  // Invokes c; an allocation failure inside becomes an "out of memory" error.
  Result<Value> guardedInvoke(const Context& ctx, Callable& c, InvocationArgs& args) {
    return guardAllocation([&] { return c.invoke(ctx, args); });
  }
  // Runs f, turning an allocation the system refuses into an "out of
  // memory" error: a script that asks for more memory than there is fails
  // (and `try` can handle it) while the host carries on. Destructors release
  // what the unwinding skipped; the walker's own position is put back here.
  template <typename F>
  auto guardAllocation(F&& f) -> decltype(f()) {
    const int depth = depth_;
    const ScriptRef* script = script_;
    try {
      return f();
    } catch (const std::bad_alloc&) {
      depth_ = depth;
      script_ = script;
      return fail(outOfMemoryError());
    }
  }
  // Runs a block literal or value in a procedure-style child scope.
  Result<Value> invokeBlock(const Context& ctx, const ScriptRef& script, const ast::Block& b,
                            const ScopeRef& captured, InvocationArgs& args);
  Result<Value> invokeProc(const Context& ctx, const ScriptRef& script, const ast::Block& b,
                           const ScopeRef& closure, InvocationArgs& args);

  Sym intern(std::string_view s);
  [[nodiscard]] Inst* inst() const { return inst_; }
  [[nodiscard]] Heap& heap() const { return *heap_; }
  [[nodiscard]] const ScriptRef& script() const { return *script_; }

  // Pooled argument vectors: procedure calls reuse them instead of
  // allocating.
  std::vector<Value> takeArgs() {
    if (argPool_.empty()) return newArgs();
    std::vector<Value> v = std::move(argPool_.back());
    argPool_.pop_back();
    return v;
  }
  void giveArgs(std::vector<Value>&& v) {
    v.clear();
    if (argPool_.size() < 64 && v.capacity() <= 64) argPool_.push_back(std::move(v));
  }

  // Ends a call's scope. A block or procedure stored in one of the scope's
  // own variables, and held nowhere else, keeps the scope alive through a
  // cycle; such variables are dropped so the scope can be freed.
  static void dropCallScope(ScopeRef& s);

  // Depth guard for nested evaluation.
  Result<void> enter() {
    char probe;
    if (++depth_ > maxDepth_ || (stackLimit_ && &probe < stackLimit_)) return tooDeep();
    return {};
  }
  void leave() { --depth_; }
  void resetDepth(const void* stackTop);

 private:
  friend class MacroArgs;
  static std::vector<Value> newArgs();
  std::unexpected<Error> tooDeep();
  Result<Value> evalListOrHash(const Context& ctx, Scope* ec, const ast::ListOrHash& l);
  Result<Value> evalLiteral(const Context& ctx, Scope* ec, const ast::Literal& l);
  Result<Value> interpolate(const Context& ctx, Scope* ec, const ast::Literal& l);
  Result<void> interpolateLongIdent(const Context& ctx, Scope* ec, const ast::LongIdent& li,
                                    std::string& out);
  Result<Value> dotKey(const Context& ctx, Scope* ec, const ast::DotSuffix& d);
  Result<Value> assignCmd(const Context& ctx, Scope* ec, const ast::Cmd& target, const Value& v);
  Result<Value> assignArgOrDot(const Context& ctx, Scope* ec, const ast::ArgOrJustDot& a, const Value& v);
  Result<Value> assignPseudo(const Context& ctx, const std::string& name, const Value& v);
  Sym symOf(const ast::CmdArg& a);
  // Evaluates the common simple arguments (variables, integers, constant
  // texts, bare words) without the general path; false when a has another
  // form.
  bool quickArg(Scope* ec, const ast::ArgOrJustDot& a, Value& out);

  // Runs the cycle collector at a safe point: between statements, where
  // every value in use is held by a counted reference.
  void collectCycles();

  Inst* inst_;
  Heap* heap_;
  const ScriptRef* script_ = nullptr;
  std::vector<std::vector<Value>> argPool_;
  int depth_ = 0;
  int maxDepth_ = 1000;
  const char* stackLimit_ = nullptr;  // lowest address evaluation may reach
  friend class Inst;
  friend class Invokable;
};

// What a macro receives: the unevaluated command and a way to evaluate its
// arguments in the calling scope.
class MacroArgs {
 public:
  MacroArgs(Evaluator* e, Scope* ec, bool hasPipe, Value pipe, const ast::Cmd* cmd)
      : eval(e), ec(ec), hasPipe(hasPipe), pipeArg(std::move(pipe)), ast(cmd) {}

  [[nodiscard]] size_t nargs() const { return ast->invokeArgs.size() - argShift; }
  void shift(size_t n) { argShift += n; }
  [[nodiscard]] bool identIs(size_t i, std::string_view word) const;
  bool shiftIdent(std::string& name);
  Result<Value> evalArg(const Context& ctx, size_t i);
  // Evaluates argument i and runs it in the calling scope with the values
  // bound to its parameters (a block), or calls the command it names.
  Result<Value> evalBlock(const Context& ctx, size_t i, std::span<const Value> values);

  // A block argument resolved once and run many times (loops).
  struct Runner {
    const ast::Block* literal = nullptr;
    Value value;
  };
  Result<Runner> blockRunner(const Context& ctx, size_t i);
  Result<Value> run(const Context& ctx, const Runner& r, std::span<const Value> values);

  Evaluator* eval;
  Scope* ec;
  bool hasPipe;
  Value pipeArg;
  const ast::Cmd* ast;
  size_t argShift = 0;
};

class BlockObject final : public Object, public Callable {
 public:
  BlockObject(ScriptRef script, const ast::Block* block, ScopeRef ec)
      : script_(std::move(script)), block_(block), ec_(std::move(ec)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Block; }
  void appendStr(std::string& out) const override { out += "block"; }
  [[nodiscard]] bool truthy() const override { return !block_->statements.empty(); }
  [[nodiscard]] Callable* asCallable() override { return this; }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override {
    return args.eval->invokeBlock(ctx, script_, *block_, ec_, args);
  }
  [[nodiscard]] const ast::Block& block() const { return *block_; }
  [[nodiscard]] const ScriptRef& script() const { return script_; }
  [[nodiscard]] const Scope* scope() const { return ec_.get(); }

 private:
  void takeChildren(ValueSink& sink) override { sink.put(std::move(ec_)); }
  void traceChildren(Tracer& t) override { t.trace(ec_); }
  GcLink* gcLink() override { return &link_; }
  ScriptRef script_;
  const ast::Block* block_;
  ScopeRef ec_;
  GcLink link_;
};

class ProcObject final : public Object, public Callable {
 public:
  ProcObject(ScriptRef script, const ast::Block* block, ScopeRef ec)
      : script_(std::move(script)), block_(block), ec_(std::move(ec)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Proc; }
  void appendStr(std::string& out) const override { out += "(proc)"; }
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] Callable* asCallable() override { return this; }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override {
    return args.eval->invokeProc(ctx, script_, *block_, ec_, args);
  }
  [[nodiscard]] const Scope* scope() const { return ec_.get(); }

 private:
  void takeChildren(ValueSink& sink) override { sink.put(std::move(ec_)); }
  void traceChildren(Tracer& t) override { t.trace(ec_); }
  GcLink* gcLink() override { return &link_; }
  ScriptRef script_;
  const ast::Block* block_;
  ScopeRef ec_;
  GcLink link_;
};

// A core command.
class BuiltinFunc final : public Object, public Callable {
 public:
  explicit BuiltinFunc(BuiltinFn fn) : fn_(fn) { markLeafCommand(); }
  [[nodiscard]] Kind kind() const override { return Kind::Other; }
  void appendStr(std::string& out) const override { out += "builtin"; }
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] Callable* asCallable() override { return this; }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override { return fn_(ctx, args); }

 private:
  BuiltinFn fn_;
};

// A host command registered with setBuiltin.
class UserBuiltin final : public Object, public Callable {
 public:
  explicit UserBuiltin(BuiltinHandler fn) : fn_(std::move(fn)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Other; }
  void appendStr(std::string& out) const override { out += "builtin"; }
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] Callable* asCallable() override { return this; }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override;

 private:
  BuiltinHandler fn_;
};

class MissingHandlerInvokable final : public Object, public Callable {
 public:
  MissingHandlerInvokable(std::string name, MissingBuiltinHandler h)
      : name_(std::move(name)), h_(std::move(h)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Other; }
  void appendStr(std::string& out) const override { out += "builtin"; }
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] Callable* asCallable() override { return this; }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override;

 private:
  std::string name_;
  MissingBuiltinHandler h_;
};

struct Inst::Impl {
  // First, so that it outlives every object freed with the instance.
  Heap heap;
  Inst* self = nullptr;
  std::ostream* out = nullptr;
  MissingBuiltinHandler missingBuiltin;
  std::shared_ptr<PseudoVar> missingPseudoVar;
  EchoPrinter echoPrinter;
  ScopeRef root;
  Evaluator evaluator;
  std::unordered_set<std::string> names;
  uint64_t commandEpoch = 1;
  Limits limits;
  std::unordered_map<std::string, ScriptRef> parseCache;
  // Stack bounds of the last thread that evaluated.
  std::thread::id stackThread;
  const char* stackLow = nullptr;

  explicit Impl(Inst* i) : self(i), evaluator(i, &heap) {}
  Result<ScriptRef> parseCached(std::string_view filename, std::string_view text);
};

// Index operations shared by dot access, `index` and interpolation.
Result<Value> indexLookup(const Value& coll, const Value& key, Pos pos);
Result<Value> indexAssign(const Value& coll, const Value& key, const Value& v, Pos pos);

// Registers the core commands and macros (builtins_*.cpp).
void installCore(Scope& root, Evaluator& e);

// The "expected at least N args" failure.
Error argCountError(size_t n);

}  // namespace tesk
