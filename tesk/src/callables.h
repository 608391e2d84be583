#pragma once

// The callable values that live in command tables and variables:
//   BlockObject  a block literal `{ |x| ... }`; runs in a child of the scope
//                it was written in and binds only the arguments it is given.
//   ProcObject   a procedure from `proc`; binds every parameter (nil when no
//                argument is given) and ends at `return`.
//   BuiltinFunc  a core command (builtins_*.cpp).
//   UserBuiltin  a host command registered with Inst::setBuiltin.
//   MissingHandlerInvokable  the host's handler for an unknown command name,
//                bound to that name.
// HostFunction (tesk/inst.h) is the host's function value; its calls are
// defined beside these.

#include <string>

#include "evaluator.h"
#include "tesk/inst.h"

namespace tesk {

// Blocks and procedures: a piece of a script's tree and the scope it
// closes over. The script is held so that the tree outlives the parse cache.
class ScriptCallable : public Object, public Callable {
 public:
  ScriptCallable(ScriptRef script, const ast::Block* block, ScopeRef closure)
      : script_(std::move(script)), block_(block), closure_(std::move(closure)) {}
  [[nodiscard]] Callable* asCallable() override { return this; }
  [[nodiscard]] const ast::Block& block() const { return *block_; }
  [[nodiscard]] const ScriptRef& script() const { return script_; }
  [[nodiscard]] const Scope* scope() const { return closure_.get(); }
  [[nodiscard]] const ScopeRef& closure() const { return closure_; }

 protected:
  ScriptRef script_;
  const ast::Block* block_;
  ScopeRef closure_;

 private:
  void takeChildren(ValueSink& sink) override { sink.put(std::move(closure_)); }
  void traceChildren(Tracer& t) override { t.trace(closure_); }
  GcLink* gcLink() override { return &link_; }
  GcLink link_;
};

class BlockObject final : public ScriptCallable {
 public:
  using ScriptCallable::ScriptCallable;
  [[nodiscard]] Kind kind() const override { return Kind::Block; }
  void appendStr(std::string& out) const override { out += "block"; }
  [[nodiscard]] bool truthy() const override { return !block_->statements.empty(); }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override {
    return args.eval->invokeBlock(ctx, script_, *block_, closure_, args);
  }
};

class ProcObject final : public ScriptCallable {
 public:
  using ScriptCallable::ScriptCallable;
  [[nodiscard]] Kind kind() const override { return Kind::Proc; }
  void appendStr(std::string& out) const override { out += "(proc)"; }
  [[nodiscard]] bool truthy() const override { return true; }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override {
    return args.eval->invokeProc(ctx, script_, *block_, closure_, args.args);
  }
};

// Commands implemented in C++: they print as "builtin" and are always true.
class BuiltinObject : public Object, public Callable {
 public:
  [[nodiscard]] Kind kind() const override { return Kind::Other; }
  void appendStr(std::string& out) const override { out += "builtin"; }
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] Callable* asCallable() override { return this; }
};

class BuiltinFunc final : public BuiltinObject {
 public:
  explicit BuiltinFunc(BuiltinFn fn, IntPairFn intForm = nullptr) : fn_(fn), intPair_(intForm) {
    markLeafCommand();
  }
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override { return fn_(ctx, args); }
  [[nodiscard]] IntPairFn intPair() const { return intPair_; }
  [[nodiscard]] BuiltinFn handler() const { return fn_; }

 private:
  BuiltinFn fn_;
  IntPairFn intPair_;
};

class UserBuiltin final : public BuiltinObject {
 public:
  explicit UserBuiltin(BuiltinHandler fn) : fn_(std::move(fn)) {}
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override;

 private:
  BuiltinHandler fn_;
};

class MissingHandlerInvokable final : public BuiltinObject {
 public:
  MissingHandlerInvokable(std::string name, MissingBuiltinHandler h)
      : name_(std::move(name)), handler_(std::move(h)) {}
  Result<Value> invoke(const Context& ctx, InvocationArgs& args) override;

 private:
  std::string name_;
  MissingBuiltinHandler handler_;
};

}  // namespace tesk
