// Execution follows the template syntax's evaluation rules closely, including
// which node an error is reported at: node_ is moved to each node as it is
// evaluated, exactly where the reference engine moves its own, so that
// messages name the same line, column and node text.
//
// Variables live on one stack of (name, value) pairs searched from the top;
// a control structure pops what was declared inside it, and a template call
// starts a frame of its own that sees only "$". Function arguments are
// evaluated onto a shared stack, so a call allocates nothing.

#include "exec.h"

#include <fmt/format.h>

#include <algorithm>

#include "funcs.h"
#include "printf.h"
#include "text.h"

namespace tmpl::detail {

namespace {

// What a built-in accepts. evalFunction checks the argument count against fixed, then gives
// argument k the type fixedTypes[k] while k < fixed and variadicType after that. Without variadic
// the count must match exactly.
struct Signature {
  int fixed;
  std::array<int, 2> fixedTypes;  // Executor::Param values
  bool variadic;
  int variadicType;
};

// Codes for the parameter types, translated by paramAt in evalFunction. That translation treats
// whatever is neither kValue nor kAny as a string, so a new code needs a branch there too.
constexpr int kValue = 0;
constexpr int kAny = 1;
constexpr int kString = 2;

// For and and or just the count matters, since evalFunction evaluates their arguments itself.
// printf insists on a string first, for its format.
Signature signatureOf(Builtin fn) {
  switch (fn) {
    case Builtin::And:
    case Builtin::Or:
    case Builtin::Call:
    case Builtin::Index:
    case Builtin::Slice:
    case Builtin::Eq:
      return {1, {kValue, kValue}, true, kValue};
    case Builtin::Html:
    case Builtin::Js:
    case Builtin::Urlquery:
    case Builtin::Print:
    case Builtin::Println:
      return {0, {kAny, kAny}, true, kAny};
    case Builtin::Printf:
      return {1, {kString, kAny}, true, kAny};
    case Builtin::Len:
    case Builtin::Not:
      return {1, {kValue, kValue}, false, kValue};
    // ne, lt, le, gt and ge take exactly two values. A built-in added to the enum without a case
    // of its own would also land here.
    default:
      return {2, {kValue, kValue}, false, kValue};
  }
}

std::string quoteName(std::string_view s) {
  std::string q;
  appendQuoted(q, s, false);
  return q;
}

std::string valueText(const Value& v) {
  std::string s;
  appendValue(s, v);
  return s;
}

}  // namespace

std::unexpected<Error> Executor::errorf(std::string message) const {
  const std::string& name = tmpl_ != nullptr ? tmpl_->name : set_->parseName;
  // execute() clears node_, so a failure before the walk starts has no position to report.
  if (node_ == nullptr)
    return std::unexpected(Error{fmt::format("template: {}: {}", quoteName(name), message)});
  std::string_view before = std::string_view(set_->text).substr(0, node_->pos);
  std::size_t nl = before.rfind('\n');
  std::size_t col = nl == std::string_view::npos ? node_->pos : node_->pos - (nl + 1);
  auto line = 1 + std::count(before.begin(), before.end(), '\n');
  std::string context = node_->toString();
  return std::unexpected(Error{fmt::format("template: {}:{}:{}: executing {} at <{}>: {}", set_->parseName,
                                           line, col, quoteName(name), context, message)});
}

Executor::Executor(std::shared_ptr<const TreeSet> set, Limits limits)
    : set_(std::move(set)), limits_(limits) {
  // A set need not hold a tree under its own name, for instance when the text just defines other
  // templates; execute() checks top_ for that.
  auto it = set_->trees.find(set_->parseName);
  if (it != set_->trees.end()) top_ = it->second.get();
}

// Resets whatever an earlier run left behind, because a failed run returns without unwinding its
// variables or arguments. The variables and arguments are cleared before the arena, since their
// values may view its strings. Clearing keeps the capacity, which is what makes repeated runs
// cheap.
std::expected<void, Error> Executor::execute(std::string_view data, std::string& out) {
  out_ = &out;
  // Output is appended, so the size limit counts from here: with 100 bytes already in out, the run
  // may still add maxOutputBytes.
  outStart_ = out.size();
  vars_.clear();
  argStack_.clear();
  arena_.reset();
  frameBase_ = 0;
  depth_ = 0;
  node_ = nullptr;
  tmpl_ = top_;
  printDirect_ = false;
  if (tmpl_ == nullptr || !tmpl_->root)
    return errorf(quoteName(set_->parseName) + " is an incomplete or empty template");
  Value dot = Value::string(data);
  // "$" sits at the bottom of the first frame and is found by the same search as other variables.
  vars_.push_back({"$", dot});
  auto r = walk(dot, tmpl_->root.get());
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

// Evaluates one node and tells the caller how to go on. Break and Continue travel up as return
// values through lists, if and with until walkRange takes them; errors travel the same way up to
// execute().
Executor::Result<Executor::Flow> Executor::walk(const Value& dot, const Node* node) {
  node_ = node;
  switch (node->type) {
    case NodeType::Action: {
      const auto* action = static_cast<const ActionNode*>(node);
      // A lone print, printf or println writes straight into the output instead of building an
      // arena string that is then copied. It must not declare a variable, which would need the
      // value, and must be the sole command, as a further one would need its result.
      if (action->pipe->decl.empty() && action->pipe->cmds.size() == 1) {
        const Node* first = action->pipe->cmds[0]->args[0].get();
        if (first->type == NodeType::Identifier) {
          Builtin fn = static_cast<const IdentifierNode*>(first)->fn;
          if (fn == Builtin::Print || fn == Builtin::Printf || fn == Builtin::Println) {
            // The flag is meant for the very next evalFunction, which takes and clears it before
            // evaluating arguments. In {{print (print 1)}} the inner call therefore builds a
            // string and the outer one writes it.
            printDirect_ = true;
            auto v = evalPipeline(dot, action->pipe.get());
            printDirect_ = false;
            if (!v) return std::unexpected(std::move(v.error()));
            // The limit is checked after writing, so the output can pass it by what one action
            // adds. Evaluation has moved node_, hence the move back to the action before
            // reporting.
            if (out_->size() - outStart_ > limits_.maxOutputBytes) {
              node_ = node;
              return errorf(fmt::format("output exceeds {} bytes", limits_.maxOutputBytes));
            }
            return Flow::Normal;
          }
        }
      }
      auto v = evalPipeline(dot, action->pipe.get());
      if (!v) return std::unexpected(std::move(v.error()));
      // An action that declares or assigns, such as {{$x := 1}}, prints nothing.
      if (action->pipe->decl.empty()) {
        auto p = printValue(node, *v);
        if (!p) return std::unexpected(std::move(p.error()));
      }
      return Flow::Normal;
    }
    case NodeType::Break:
      return Flow::Break;
    case NodeType::Continue:
      return Flow::Continue;
    case NodeType::Comment:
      return Flow::Normal;
    case NodeType::If:
    case NodeType::With:
      return walkIfOrWith(dot, static_cast<const BranchNode*>(node));
    case NodeType::List:
      // The first failure, break or continue skips the remaining children and is handed up as it
      // is.
      for (const auto& child : static_cast<const ListNode*>(node)->nodes) {
        auto f = walk(dot, child.get());
        if (!f || *f != Flow::Normal) return f;
      }
      return Flow::Normal;
    case NodeType::Range:
      return walkRange(dot, static_cast<const BranchNode*>(node));
    case NodeType::Template:
      return walkTemplate(dot, static_cast<const TemplateNode*>(node));
    case NodeType::Text: {
      *out_ += static_cast<const TextNode*>(node)->text;
      if (out_->size() - outStart_ > limits_.maxOutputBytes) {
        return errorf(fmt::format("output exceeds {} bytes", limits_.maxOutputBytes));
      }
      return Flow::Normal;
    }
    default:
      return errorf("unknown node: " + node->toString());
  }
}

// node_ is set back to the action, because evaluating the pipeline left it on some inner node. An
// invalid value prints as "<no value>" and is not an error.
Executor::Result<void> Executor::printValue(const Node* node, const Value& v) {
  node_ = node;
  if (!v.valid()) {
    *out_ += "<no value>";
  } else {
    appendValue(*out_, v);
  }
  if (out_->size() - outStart_ > limits_.maxOutputBytes) {
    return errorf(fmt::format("output exceeds {} bytes", limits_.maxOutputBytes));
  }
  return {};
}

namespace {

// Counts one level of run-time nesting for as long as it lives.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }
  // A copy would lower the counter a second time when destroyed.
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
  // The constructor has already counted this level, so kMaxExecDepth levels are allowed and the
  // next one fails.
  [[nodiscard]] bool exceeded() const { return depth_ > kMaxExecDepth; }

 private:
  int& depth_;
};

}  // namespace

// The mark is taken before the pipeline runs, so a variable declared in {{if $x := ...}} is
// visible in both branches and popped afterwards. with makes the value the dot for its own body,
// while the else branch keeps the outer dot.
Executor::Result<Executor::Flow> Executor::walkIfOrWith(const Value& dot, const BranchNode* node) {
  DepthScope scope(depth_);
  if (scope.exceeded()) return errorf(fmt::format("exceeded maximum template depth ({})", kMaxExecDepth));
  std::size_t mark = vars_.size();
  auto val = evalPipeline(dot, node->pipe.get());
  if (!val) return std::unexpected(std::move(val.error()));
  Result<Flow> flow = Flow::Normal;
  if (isTrue(*val)) {
    flow = walk(node->type == NodeType::With ? *val : dot, node->list.get());
  } else if (node->elseList) {
    flow = walk(dot, node->elseList.get());
  }
  // Reached for break and continue as well, so a loop around this gets its variable stack back in
  // order. The early return above may skip it, since an error ends the execution.
  vars_.resize(mark);
  return flow;
}

// Runs the body for 0 to n - 1 with the number as the dot; the pipeline is evaluated once. Two
// marks are needed: outer drops the loop variable at the end, while mark, taken after the pipeline
// has declared it, drops just what one pass of the body added. Zero or negative n runs no pass and
// leads to the else branch.
Executor::Result<Executor::Flow> Executor::walkRange(const Value& dot, const BranchNode* node) {
  DepthScope scope(depth_);
  if (scope.exceeded()) return errorf(fmt::format("exceeded maximum template depth ({})", kMaxExecDepth));
  node_ = node;
  std::size_t outer = vars_.size();
  auto val = evalPipeline(dot, node->pipe.get());
  if (!val) return std::unexpected(std::move(val.error()));
  const PipeNode* pipe = node->pipe.get();
  std::size_t mark = vars_.size();
  bool ran = false;
  switch (val->kind) {
    case Kind::Int:
    case Kind::Uint8: {
      if (pipe->decl.size() > 1) {
        return errorf(fmt::format("can't use {} to iterate over more than one variable", valueText(*val)));
      }
      std::int64_t n = val->intValue();
      for (std::int64_t k = 0; k < n; ++k) {
        // Relaxed order is enough because the flag announces no other data. The error is built
        // directly, since a cancelled run is not the fault of a node.
        if (limits_.cancel != nullptr && limits_.cancel->load(std::memory_order_relaxed)) {
          return std::unexpected(Error{"template: execution cancelled"});
        }
        ran = true;
        Value elem = val->kind == Kind::Int ? Value::integer(k) : Value::byte(static_cast<std::uint8_t>(k));
        // evalPipeline has given the variable the count itself, so each pass must overwrite it. A
        // declared one is the top entry, because the stack is cut back to mark after every pass.
        // An assigned one belongs to an outer scope and keeps its last value: after {{range $x =
        // 3}} without a break, $x is 2.
        if (!pipe->decl.empty()) {
          if (pipe->isAssign) {
            auto s = setVar(pipe->decl[0]->ident[0], elem);
            if (!s) return std::unexpected(std::move(s.error()));
          } else {
            vars_[vars_.size() - 1].value = elem;
          }
        }
        auto flow = walk(elem, node->list.get());
        // Cutting the stack comes before looking at the flow, so break and continue also drop the
        // body's variables. Continue needs no case of its own: the loop simply goes on.
        vars_.resize(mark);
        if (!flow) return flow;
        if (*flow == Flow::Break) break;
      }
      break;
    }
    // A missing value counts as nothing to iterate over and leads to the else branch, whereas a
    // string is an error.
    case Kind::Invalid:
      break;
    default:
      return errorf("range can't iterate over " + valueText(*val));
  }
  Result<Flow> flow = Flow::Normal;
  // A break inside the else branch is returned, not absorbed, so it acts on the enclosing range.
  if (!ran && node->elseList) flow = walk(dot, node->elseList.get());
  vars_.resize(outer);
  return flow;
}

// Looks the name up at run time, so a call to an undefined template fails when it is reached. The
// depth check is what ends a template that calls itself without a stopping condition.
Executor::Result<Executor::Flow> Executor::walkTemplate(const Value& dot, const TemplateNode* node) {
  node_ = node;
  auto it = set_->trees.find(node->name);
  if (it == set_->trees.end()) return errorf(fmt::format("template {} not defined", quoteName(node->name)));
  DepthScope scope(depth_);
  if (scope.exceeded()) return errorf(fmt::format("exceeded maximum template depth ({})", kMaxExecDepth));
  if (limits_.cancel != nullptr && limits_.cancel->load(std::memory_order_relaxed)) {
    return std::unexpected(Error{"template: execution cancelled"});
  }
  // The argument belongs to the caller and must be evaluated before frameBase_ moves, or the
  // caller's variables would be out of sight. Without an argument the new dot is an invalid value.
  auto newDot = evalPipeline(dot, node->pipe.get());
  if (!newDot) return std::unexpected(std::move(newDot.error()));
  // A template sees no variables of its caller: it starts a frame with "$".
  const Tree* savedTmpl = tmpl_;
  std::size_t savedBase = frameBase_;
  frameBase_ = vars_.size();
  vars_.push_back({"$", *newDot});
  tmpl_ = it->second.get();
  auto flow = walk(*newDot, tmpl_->root.get());
  // Drops the callee's "$" and whatever it left above it, then gives the caller back its frame and
  // its name for error messages.
  vars_.resize(frameBase_);
  frameBase_ = savedBase;
  tmpl_ = savedTmpl;
  if (!flow) return flow;
  // Whatever flow the body ended with, the caller goes on normally, so a callee cannot break the
  // caller's loop.
  return Flow::Normal;
}

// Each command's result becomes the final argument of the next. With "hello" as the dot, {{. | len
// | printf "%d"}} passes "hello" to len and 5 to printf, giving "5". The first command gets no
// final argument, which is why value starts empty and not as an invalid Value.
Executor::Result<Value> Executor::evalPipeline(const Value& dot, const PipeNode* pipe) {
  if (pipe == nullptr) return Value();
  node_ = pipe;
  std::optional<Value> value;
  for (const auto& cmd : pipe->cmds) {
    auto v = evalCommand(dot, cmd.get(), value);
    if (!v) return v;
    value = *v;
  }
  // Variables are set after the commands have run, so $x := $x reads the older $x. A declaration
  // pushes a new entry that hides an older one of that name; an assignment changes the existing
  // entry.
  for (const auto& var : pipe->decl) {
    if (pipe->isAssign) {
      auto s = setVar(var->ident[0], *value);
      if (!s) return std::unexpected(std::move(s.error()));
    } else {
      vars_.push_back({var->ident[0], *value});
    }
  }
  return *value;
}

// args includes the word itself, so a size of 1 means no arguments. {{"a" "b"}} and {{1 | "a"}}
// both fail here.
Executor::Result<void> Executor::notAFunction(std::span<const NodePtr> args,
                                              const std::optional<Value>& final) {
  if (args.size() > 1 || final) return errorf("can't give argument to non-function " + args[0]->toString());
  return {};
}

// The first word decides how the command is evaluated. Fields, chains, functions and variables
// receive the arguments and move node_ themselves; a parenthesised pipeline and the constants
// below accept none, neither written nor piped.
Executor::Result<Value> Executor::evalCommand(const Value& dot, const CommandNode* cmd,
                                              const std::optional<Value>& final) {
  const Node* first = cmd->args[0].get();
  std::span<const NodePtr> args(cmd->args);
  switch (first->type) {
    case NodeType::Field: {
      node_ = first;
      const auto& ident = static_cast<const FieldNode*>(first)->ident;
      return evalFieldChain(dot, dot, first, ident, args, final);
    }
    case NodeType::Chain:
      return evalChain(dot, static_cast<const ChainNode*>(first), args, final);
    case NodeType::Identifier:
      // evalFunction gets the arguments without the function name, unlike the other evaluators.
      // The command node goes along as the place to report a failing call.
      return evalFunction(dot, static_cast<const IdentifierNode*>(first), cmd, args.subspan(1), final);
    case NodeType::Pipe: {
      auto ok = notAFunction(args, final);
      if (!ok) return std::unexpected(std::move(ok.error()));
      return evalPipeline(dot, static_cast<const PipeNode*>(first));
    }
    case NodeType::Variable:
      return evalVariable(dot, static_cast<const VariableNode*>(first), args, final);
    default:
      break;
  }
  node_ = first;
  auto ok = notAFunction(args, final);
  if (!ok) return std::unexpected(std::move(ok.error()));
  switch (first->type) {
    case NodeType::Bool:
      return Value::boolean(static_cast<const BoolNode*>(first)->value);
    case NodeType::Dot:
      return dot;
    case NodeType::Nil:
      return errorf("nil is not a command");
    case NodeType::Number: {
      const auto* n = static_cast<const NumberNode*>(first);
      // A bad constant is stored in its node and becomes an error when it is evaluated, so one in
      // a branch not taken does no harm.
      if (!n->constantError.empty()) return errorf(n->constantError);
      return n->constant;
    }
    case NodeType::String:
      return Value::string(static_cast<const StringNode*>(first)->text);
    default:
      return errorf("can't evaluate command " + quoteName(first->toString()));
  }
}

Executor::Result<Value> Executor::evalFieldChain(const Value& /*dot*/, Value receiver, const Node* /*node*/,
                                                 std::span<const std::string> ident, std::span<const NodePtr>,
                                                 const std::optional<Value>&) {
  // A string has neither fields nor methods, so the first name fails
  // (unless there is no value at all, which has every field, empty).
  for (const auto& name : ident) {
    auto r = evalField(name, receiver);
    if (!r) return r;
    receiver = *r;
  }
  return receiver;
}

Executor::Result<Value> Executor::evalField(const std::string& name, const Value& receiver) {
  if (!receiver.valid()) return Value();
  return errorf(fmt::format("can't evaluate field {} in type {}", name, typeName(receiver)));
}

// Handles fields after a parenthesised expression: the inner node is evaluated without type
// conversion, then the fields are applied to its value. An explicit nil is caught first, since
// evalArg would accept it.
Executor::Result<Value> Executor::evalChain(const Value& dot, const ChainNode* chain,
                                            std::span<const NodePtr> args,
                                            const std::optional<Value>& final) {
  node_ = chain;
  if (chain->node->type == NodeType::Nil)
    return errorf("indirection through explicit nil in " + chain->toString());
  auto pipe = evalArg(dot, Param::Untyped, chain->node.get());
  if (!pipe) return pipe;
  return evalFieldChain(dot, *pipe, chain, chain->field, args, final);
}

Executor::Result<Value> Executor::evalVariable(const Value& dot, const VariableNode* var,
                                               std::span<const NodePtr> args,
                                               const std::optional<Value>& final) {
  node_ = var;
  auto value = varValue(var->ident[0]);
  if (!value) return value;
  if (var->ident.size() == 1) {
    // evalArg passes an empty list and evalCommand one that starts with the variable. The check
    // matters because notAFunction reads args[0] for its message.
    if (!args.empty()) {
      auto ok = notAFunction(args, final);
      if (!ok) return std::unexpected(std::move(ok.error()));
    }
    return value;
  }
  return evalFieldChain(dot, *value, var, std::span<const std::string>(var->ident).subspan(1), args, final);
}

// Searching from the top finds the innermost variable of that name. The search stops at
// frameBase_: with five entries and a base of 3 it looks at 4 and 3, and the caller's 0 to 2 stay
// hidden. Counting k one above the index keeps the unsigned value from wrapping at zero.
Executor::Result<Value> Executor::varValue(std::string_view name) {
  for (std::size_t k = vars_.size(); k > frameBase_; --k) {
    if (vars_[k - 1].name == name) return vars_[k - 1].value;
  }
  return errorf(fmt::format("undefined variable: {}", name));
}

// Changes the innermost entry in place, so the new value outlasts the control structure it was set
// in.
Executor::Result<void> Executor::setVar(std::string_view name, const Value& v) {
  for (std::size_t k = vars_.size(); k > frameBase_; --k) {
    if (vars_[k - 1].name == name) {
      vars_[k - 1].value = v;
      return {};
    }
  }
  return errorf(fmt::format("undefined variable: {}", name));
}

// Fits an evaluated value to a parameter. A missing value becomes nil for Any, stays missing for
// Value and is an error for String. {{5 | printf}} ends here with a wrong-type error, because the
// piped 5 takes the place of the format.
Executor::Result<Value> Executor::validateType(const Value& v, Param type) {
  if (type == Param::Untyped) return v;
  if (!v.valid()) {
    if (type == Param::Any) return Value::nil();
    if (type == Param::Value) return Value();
    return errorf("invalid value; expected string");
  }
  if (type == Param::String && v.kind != Kind::String) {
    return errorf(fmt::format("wrong type for value; expected string; got {}", typeName(v)));
  }
  return v;
}

// Nodes whose type is known after evaluation go through validateType at the end; literals are
// judged by their node type in the default case.
Executor::Result<Value> Executor::evalArg(const Value& dot, Param type, const Node* n) {
  node_ = n;
  Result<Value> v;
  switch (n->type) {
    case NodeType::Dot:
      return validateType(dot, type);
    case NodeType::Nil:
      if (type == Param::Any || type == Param::Untyped) return Value::nil();
      if (type == Param::Value) return Value();
      return errorf("cannot assign nil to string");
    case NodeType::Field:
      v = evalFieldChain(dot, dot, n, static_cast<const FieldNode*>(n)->ident, {}, std::nullopt);
      break;
    case NodeType::Variable:
      v = evalVariable(dot, static_cast<const VariableNode*>(n), {}, std::nullopt);
      break;
    case NodeType::Pipe:
      v = evalPipeline(dot, static_cast<const PipeNode*>(n));
      break;
    case NodeType::Identifier:
      // A function name as an argument is a call without arguments, so {{print len}} fails on the
      // argument count of len.
      v = evalFunction(dot, static_cast<const IdentifierNode*>(n), n, {}, std::nullopt);
      break;
    case NodeType::Chain:
      v = evalChain(dot, static_cast<const ChainNode*>(n), {}, std::nullopt);
      break;
    default:
      if (type == Param::String) {
        if (n->type == NodeType::String) return Value::string(static_cast<const StringNode*>(n)->text);
        return errorf("expected string; found " + n->toString());
      }
      return evalConstant(dot, n);
  }
  if (!v) return v;
  return validateType(*v, type);
}

Executor::Result<Value> Executor::evalConstant(const Value& /*dot*/, const Node* n) {
  node_ = n;
  switch (n->type) {
    case NodeType::Bool:
      return Value::boolean(static_cast<const BoolNode*>(n)->value);
    case NodeType::Number: {
      const auto* num = static_cast<const NumberNode*>(n);
      if (!num->constantError.empty()) return errorf(num->constantError);
      return num->constant;
    }
    case NodeType::String:
      return Value::string(static_cast<const StringNode*>(n)->text);
    default:
      return errorf(fmt::format("can't handle assignment of {} to empty interface argument", n->toString()));
  }
}

// Checks the count, evaluates the arguments and calls the built-in. A piped value counts as the
// last argument: {{. | len}} has none written and one piped, which meets the one len wants.
Executor::Result<Value> Executor::evalFunction(const Value& dot, const IdentifierNode* ident, const Node* cmd,
                                               std::span<const NodePtr> args,
                                               const std::optional<Value>& final) {
  node_ = ident;
  // Taken and cleared before any argument is evaluated; otherwise a nested print would write its
  // text to the output ahead of the outer one.
  bool direct = printDirect_;
  printDirect_ = false;
  const std::string& name = ident->ident;
  Signature sig = signatureOf(ident->fn);
  std::size_t numIn = args.size() + (final ? 1 : 0);
  auto numFixed = static_cast<std::size_t>(sig.fixed);
  if (sig.variadic) {
    if (numIn < numFixed) {
      return errorf(
          fmt::format("wrong number of args for {}: want at least {} got {}", name, sig.fixed, args.size()));
    }
  } else if (numIn != numFixed) {
    return errorf(fmt::format("wrong number of args for {}: want {} got {}", name, sig.fixed, numIn));
  }

  // The first deciding argument is returned and the rest stay unevaluated, so their errors do not
  // arise: {{and 0 (index . 9)}} gives 0. If none decides, the last value is the result: {{or 0
  // ""}} gives "".
  if (ident->fn == Builtin::And || ident->fn == Builtin::Or) {
    bool isOr = ident->fn == Builtin::Or;
    Value v;
    for (const auto& arg : args) {
      auto a = evalArg(dot, Param::Value, arg.get());
      if (!a) return a;
      v = *a;
      if (isTrue(v) == isOr) return v;
    }
    if (final) {
      auto f = validateType(*final, Param::Value);
      if (!f) return f;
      v = *f;
    }
    return v;
  }

  auto paramAt = [&sig](std::size_t k) {
    int t = k < static_cast<std::size_t>(sig.fixed) ? sig.fixedTypes[k] : sig.variadicType;
    return t == kValue ? Param::Value : t == kAny ? Param::Any : Param::String;
  };
  // Nested calls share the stack, each working above its own base and cutting back to it. In
  // {{print 1 (len .)}} print pushes 1 at base 0, len uses the slot above and removes it, then
  // print pushes the length.
  std::size_t base = argStack_.size();
  for (std::size_t k = 0; k < args.size(); ++k) {
    auto a = evalArg(dot, paramAt(k), args[k].get());
    if (!a) {
      argStack_.resize(base);
      return a;
    }
    argStack_.push_back(*a);
  }
  if (final) {
    auto f = validateType(*final, paramAt(numIn - 1));
    if (!f) {
      argStack_.resize(base);
      return f;
    }
    argStack_.push_back(*f);
  }
  // The span is taken after the last push, since growing the vector could move its elements.
  // callBuiltin evaluates no arguments, so the stack stays still while the span is in use.
  auto result = callBuiltin(ident->fn, name, cmd, std::span<const Value>(argStack_).subspan(base), direct);
  argStack_.resize(base);
  return result;
}

// Runs a built-in on evaluated arguments. Failures collect in r as plain text, and the end of the
// method adds the function name and position.
Executor::Result<Value> Executor::callBuiltin(Builtin fn, const std::string& name, const Node* cmd,
                                              std::span<const Value> argv, bool direct) {
  FuncResult r;
  switch (fn) {
    // There are no function values in this engine, so both outcomes are errors and differ in their
    // text.
    case Builtin::Call:
      r = std::unexpected(!argv[0].valid() || argv[0].kind == Kind::Nil
                              ? std::string("call of nil")
                              : fmt::format("non-function of type {}", typeName(argv[0])));
      break;
    case Builtin::Index:
      r = builtinIndex(argv[0], argv.subspan(1));
      break;
    case Builtin::Slice:
      r = builtinSlice(argv[0], argv.subspan(1));
      break;
    case Builtin::Len:
      r = builtinLen(argv[0]);
      break;
    case Builtin::Not:
      r = Value::boolean(!isTrue(argv[0]));
      break;
    case Builtin::Eq:
      r = builtinEq(argv[0], argv.subspan(1));
      break;
    case Builtin::Ne:
      r = builtinNe(argv[0], argv[1]);
      break;
    case Builtin::Lt:
      r = builtinLt(argv[0], argv[1]);
      break;
    case Builtin::Le:
      r = builtinLe(argv[0], argv[1]);
      break;
    case Builtin::Gt:
      r = builtinGt(argv[0], argv[1]);
      break;
    case Builtin::Ge:
      r = builtinGe(argv[0], argv[1]);
      break;
    case Builtin::Print: {
      // The text is already in the output. The empty value returned is not printed, as walk()
      // skips printValue on this path.
      if (direct) {
        appendPrint(*out_, argv);
        return Value();
      }
      // The returned value refers to this string by view and may be kept in a variable, so it
      // needs storage that lasts for the whole execution, not a local.
      std::string& s = arena_.acquire();
      appendPrint(s, argv);
      return Value::string(s);
    }
    case Builtin::Println: {
      if (direct) {
        appendPrintln(*out_, argv);
        return Value();
      }
      std::string& s = arena_.acquire();
      appendPrintln(s, argv);
      return Value::string(s);
    }
    case Builtin::Printf: {
      if (direct) {
        appendPrintf(*out_, argv[0].str(), argv.subspan(1));
        return Value();
      }
      std::string& s = arena_.acquire();
      appendPrintf(s, argv[0].str(), argv.subspan(1));
      return Value::string(s);
    }
    case Builtin::Html:
    case Builtin::Js:
    case Builtin::Urlquery: {
      std::string_view in = escaperInput(argv, scratch_);
      std::string& s = arena_.acquire();
      if (fn == Builtin::Html) {
        appendHtmlEscaped(s, in);
      } else if (fn == Builtin::Js) {
        appendJsEscaped(s, in);
      } else {
        appendQueryEscaped(s, in);
      }
      return Value::string(s);
    }
    case Builtin::And:
    case Builtin::Or:
      break;  // evaluated by the caller
  }
  if (!r) {
    // Evaluating the arguments left node_ on one of them, while a failed call is reported at the
    // whole command.
    node_ = cmd;
    return errorf(fmt::format("error calling {}: {}", name, r.error()));
  }
  return *r;
}

}  // namespace tmpl::detail

namespace tmpl {

std::expected<Template, Error> Template::parse(std::string_view name, std::string_view text) {
  auto set = detail::parseTemplate(name, text);
  if (!set) return std::unexpected(Error{std::move(set.error())});
  // The set becomes shared and const, so copies of the Template and the runners made from it use
  // the same trees.
  return Template(std::shared_ptr<const detail::TreeSet>(std::move(*set)));
}

// Each call sets up a Runner and discards its scratch memory afterwards; for many lines, keeping
// one Runner avoids that cost.
std::expected<void, Error> Template::execute(std::string_view data, std::string& out) const {
  Runner runner(*this);
  return runner.execute(data, out);
}

const std::string& Template::name() const { return set_->parseName; }

// The executor holds a share of the tree set, so a Runner may outlive the Template it came from.
Runner::Runner(const Template& tmpl, Limits limits)
    : exec_(std::make_unique<detail::Executor>(tmpl.set_, limits)) {}
// The destructor and the moves are defined here because unique_ptr needs the complete Executor,
// which the public header just declares.
Runner::~Runner() = default;
Runner::Runner(Runner&&) noexcept = default;
Runner& Runner::operator=(Runner&&) noexcept = default;

// A Runner that has been moved from holds no executor and must not be executed.
std::expected<void, Error> Runner::execute(std::string_view data, std::string& out) {
  return exec_->execute(data, out);
}

}  // namespace tmpl
