#pragma once

// What a macro (if, for, while, proc, try) receives: the unevaluated
// command and a way to evaluate its arguments in the calling scope, so that
// a macro decides which arguments run, how often, and where.

#include <span>
#include <string>
#include <string_view>

#include "evaluator.h"

namespace tesk {

class MacroArgs {
 public:
  MacroArgs(Evaluator* e, Scope* callerScope, bool piped, Value pipe, const ast::Cmd* cmd)
      : eval(e), scope(callerScope), hasPipe(piped), pipeArg(std::move(pipe)), ast(cmd) {}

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
  Scope* scope;
  bool hasPipe;
  Value pipeArg;
  const ast::Cmd* ast;
  size_t argShift = 0;
};

}  // namespace tesk
