#pragma once

// The executor walks a parsed tree with a string as the dot and writes the
// output. It keeps the variable stack, the argument stack of function calls
// and the string arena between executions, so executing the same template
// on many lines reuses all of them.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arena.h"
#include "node.h"
#include "parser.h"
#include "template/template.h"
#include "value.h"

namespace tmpl::detail {

// Template calls and control structures nested deeper than this at run time
// stop the execution (a template that calls itself without end, say).
inline constexpr int kMaxExecDepth = 1000;

class Executor {
 public:
  Executor(std::shared_ptr<const TreeSet> set, Limits limits);

  std::expected<void, Error> execute(std::string_view data, std::string& out);

 private:
  enum class Flow { Normal, Break, Continue };
  enum class Param { Value, Any, String, Untyped };
  struct Var {
    std::string_view name;
    Value value;
  };
  template <typename T>
  using Result = std::expected<T, Error>;

  std::unexpected<Error> errorf(std::string message) const;

  Result<Flow> walk(const Value& dot, const Node* node);
  Result<Flow> walkIfOrWith(const Value& dot, const BranchNode* node);
  Result<Flow> walkRange(const Value& dot, const BranchNode* node);
  Result<Flow> walkTemplate(const Value& dot, const TemplateNode* node);
  Result<void> printValue(const Node* node, const Value& v);

  Result<Value> evalPipeline(const Value& dot, const PipeNode* pipe);
  Result<Value> evalCommand(const Value& dot, const CommandNode* cmd, const std::optional<Value>& final);
  Result<Value> evalArg(const Value& dot, Param type, const Node* n);
  Result<Value> evalConstant(const Value& dot, const Node* n);
  Result<Value> validateType(const Value& v, Param type);
  Result<Value> evalFieldChain(const Value& dot, Value receiver, const Node* node,
                               std::span<const std::string> ident, std::span<const NodePtr> args,
                               const std::optional<Value>& final);
  Result<Value> evalField(const std::string& name, const Value& receiver);
  Result<Value> evalChain(const Value& dot, const ChainNode* chain, std::span<const NodePtr> args,
                          const std::optional<Value>& final);
  Result<Value> evalVariable(const Value& dot, const VariableNode* var, std::span<const NodePtr> args,
                             const std::optional<Value>& final);
  Result<Value> evalFunction(const Value& dot, const IdentifierNode* ident, const Node* cmd,
                             std::span<const NodePtr> args, const std::optional<Value>& final);
  Result<Value> callBuiltin(Builtin fn, const std::string& name, const Node* cmd, std::span<const Value> argv,
                            bool direct);
  Result<void> notAFunction(std::span<const NodePtr> args, const std::optional<Value>& final);

  Result<Value> varValue(std::string_view name);
  Result<void> setVar(std::string_view name, const Value& v);

  std::shared_ptr<const TreeSet> set_;
  Limits limits_;
  const Tree* top_ = nullptr;   // the template executed; null if the set lacks it
  const Tree* tmpl_ = nullptr;  // the template being walked
  const Node* node_ = nullptr;  // where an error is reported
  std::string* out_ = nullptr;
  std::size_t outStart_ = 0;
  std::vector<Var> vars_;
  std::size_t frameBase_ = 0;
  std::vector<Value> argStack_;
  StringArena arena_;
  std::string scratch_;
  int depth_ = 0;
  // Set by an action whose whole pipeline is one call of print, printf or
  // println: that call formats straight into the output instead of into a
  // string that is then copied there. The next function call consumes it.
  bool printDirect_ = false;
};

}  // namespace tmpl::detail
