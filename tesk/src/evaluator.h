#pragma once

// The tree walker. One per instance; it holds no evaluation state besides
// the call depth and the script whose tree is being walked, so a command may
// call back into it (blocks, procedures, `call`) at any depth.
//
// Command look-ups are cached in the syntax tree, keyed by the instance's
// command epoch (bumped by every change of a command table) and the calling
// scope's command frame: a tree walked again skips the search unless a
// command was defined or dropped since.

#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "scope.h"
#include "stack_address.h"
#include "tesk/ast.h"
#include "tesk/inst.h"

namespace tesk {

using BuiltinFn = Result<Value> (*)(const Context&, InvocationArgs&);
// A core command's form for two integer arguments (arithmetic, comparison):
// sets the result the command would give, or returns false to leave the
// case (a division by zero, say) to the command itself. It spares the
// hottest commands of a loop building a call.
using IntPairFn = bool (*)(int64_t, int64_t, Value&);
using ScriptRef = std::shared_ptr<const ast::Script>;

class Evaluator {
 public:
  Evaluator(Inst* inst, Heap* heap);

  Result<Value> evalScript(const Context& ctx, Scope* scope, const ScriptRef& script);
  Result<Value> evalStatements(const Context& ctx, Scope* scope, const ast::Statements& st);
  Result<Value> evalBlockBody(const Context& ctx, Scope* scope, const ast::Block& b);
  // Inlined where statements are run: most are a single command.
  [[gnu::always_inline]] inline Result<Value> evalAssignOrPipeline(const Context& ctx, Scope* scope,
                                                                   const ast::AssignOrPipeline& a);
  Result<Value> evalPipeline(const Context& ctx, Scope* scope, const ast::Pipeline& p);
  Result<Value> evalCmd(const Context& ctx, Scope* scope, const ast::Cmd& c, Value piped);
  Result<Value> evalInvokable(const Context& ctx, Scope* scope, const Value& callable, const ast::Cmd& c,
                              Value piped);
  // A command with an integer form and two arguments: evaluates them and,
  // when both are integers, gives the result without a call.
  Result<Value> evalIntPair(const Context& ctx, Scope* scope, const Value& callable, const ast::Cmd& c,
                            IntPairFn fn);
  // A procedure named by a command without switches or a piped value: the
  // arguments go straight to its parameters, without building an
  // invocation.
  Result<Value> evalProcCall(const Context& ctx, Scope* scope, const Value& proc, const ast::Cmd& c);
  // The core `return` with at most one argument, and no switch or piped
  // value: its signal is made here, as the command would.
  Result<Value> evalReturn(const Context& ctx, Scope* scope, const ast::Cmd& c);
  Result<Value> evalArgOrDot(const Context& ctx, Scope* scope, const ast::ArgOrJustDot& a);
  // The same for a command's argument, with the common shapes (quickArg's
  // aside) taken directly.
  Result<Value> evalOneArg(const Context& ctx, Scope* scope, const ast::ArgOrJustDot& a);
  Result<Value> evalArg(const Context& ctx, Scope* scope, const ast::CmdArg& a);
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
                           const ScopeRef& closure, std::span<const Value> args);

  // The block's parameter names as symbols, interned on first use.
  const std::vector<Sym>& paramSyms(const ast::Block& b) {
    if (b.syms.size() != b.names.size()) internParams(b);
    return b.syms;
  }
  void internParams(const ast::Block& b);
  // Runs the block's statements in scope, walking the tree of `script`.
  Result<Value> evalBlockOf(const Context& ctx, Scope* scope, const ScriptRef& script, const ast::Block& b);

  // The command a text names, found from scope outward; "'<name>' is not
  // invokable" when there is none.
  Result<Value> namedCommand(const Scope* scope, const std::string& name);

  // Where `return` gets its signal (see ReturnSignals).
  ReturnSignals& returnSignals() { return returns_; }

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
  // cycle; such variables are dropped so the scope can be freed. A scope
  // nothing else holds then goes back to the spares (Scope::endCall).
  static void dropCallScope(ScopeRef& s);

  // Depth guard for calls (procedures, blocks, host functions and nested
  // iterators): counts the level against the limit and watches the stack.
  Result<void> enter() {
    if (++depth_ > maxDepth_ || stackExhausted()) return tooDeep();
    return {};
  }
  void leave() { --depth_; }
  // Calls the evaluation may still nest below the current one.
  [[nodiscard]] int callsLeft() const { return maxDepth_ - depth_; }
  // Stack guard for nesting that is no call of its own (a macro running its
  // block in place): only the stack is watched, so the limit counts
  // procedure levels, not every command between them.
  Result<void> checkStack() {
    if (stackExhausted()) {
      ++depth_;
      return tooDeep();
    }
    return {};
  }
  [[nodiscard]] bool stackExhausted() const { return stackLimit_ && stackAddress() < stackLimit_; }
  // True once evaluation has used its share of the calling thread's stack:
  // further calls move to the instance's evaluation stack.
  [[nodiscard]] bool pastSwitchPoint() const { return stackAddress() < switchAt_; }
  void resetDepth(const void* stackTop);

 private:
  friend class MacroArgs;
  static std::vector<Value> newArgs();
  std::unexpected<Error> tooDeep();
  // The bounds of the calling thread's stack; null when unknown.
  std::pair<const char*, const char*> threadStack();
  // Runs a call on the instance's evaluation stack, with the stack guard
  // set for that stack while there.
  Result<Value> invokeOnEvalStack(const Context& ctx, Callable& c, InvocationArgs& args);
  Result<Value> evalListOrHash(const Context& ctx, Scope* scope, const ast::ListOrHash& l);
  Result<Value> evalLiteral(const Context& ctx, Scope* scope, const ast::Literal& l);
  Result<Value> interpolate(const Context& ctx, Scope* scope, const ast::Literal& l);
  Result<void> interpolateLongIdent(const Context& ctx, Scope* scope, const ast::LongIdent& li,
                                    std::string& out);
  Result<Value> dotKey(const Context& ctx, Scope* scope, const ast::DotSuffix& d);
  Result<Value> assignCmd(const Context& ctx, Scope* scope, const ast::Cmd& target, const Value& v);
  Result<Value> assignArgOrDot(const Context& ctx, Scope* scope, const ast::ArgOrJustDot& a, const Value& v);
  Result<Value> assignPseudo(const Context& ctx, const std::string& name, const Value& v);
  Sym symOf(const ast::CmdArg& a);
  // Evaluates the common simple arguments (variables, integers, constant
  // texts, bare words) without the general path; false when a has another
  // form.
  bool quickArg(Scope* scope, const ast::ArgOrJustDot& a, Value& out) {
    using Shape = ast::ArgShape;
    switch (shapeOf(a)) {
      case Shape::Var:
        if (Value* v = scope->getVar(a.arg->arg.sym)) out = *v;
        return true;
      case Shape::Int:
        out = Value::integer(a.arg->arg.literal->intValue);
        return true;
      case Shape::Literal: {
        const ast::Literal& l = *a.arg->arg.literal;
        if (!l.constantKnown) return false;
        out = l.constant;
        return true;
      }
      case Shape::Word:
      case Shape::Switch:
        out = a.arg->arg.word;
        return true;
      default:
        return false;
    }
  }
  ast::ArgShape shapeOf(const ast::ArgOrJustDot& a) {
    return a.shape == ast::ArgShape::Unknown ? classify(a) : a.shape;
  }
  // Finds a's shape and fills the caches its quick evaluation reads (the
  // variable's symbol, the word's value).
  ast::ArgShape classify(const ast::ArgOrJustDot& a);

  // Runs the cycle collector at a safe point: between statements, where
  // every value in use is held by a counted reference.
  void collectCycles();

  Inst* inst_;
  Heap* heap_;
  const ScriptRef* script_ = nullptr;
  std::vector<std::vector<Value>> argPool_;
  ReturnSignals returns_;
  int depth_ = 0;
  int maxDepth_ = 1000;
  const char* stackLimit_ = nullptr;  // lowest address evaluation may reach
  const char* switchAt_ = nullptr;    // where calls move to the evaluation stack
  friend class Inst;
  friend class Invokable;
};

}  // namespace tesk
