#pragma once

// The parse tree of a template.
//
// Node kinds follow the template syntax's grammar: a list of text and
// actions, the control structures (if, range, with) with their branches,
// template invocations, and pipelines made of commands made of operands. Every node
// remembers its byte offset in the template text, for the line and column
// of execution errors, and can print itself back in template syntax, which
// those errors quote. Nodes own their children; a tree is immutable once
// parsed, so any number of executions may share it.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value.h"

namespace tmpl::detail {

enum class NodeType {
  Text,
  Action,
  Bool,
  Chain,
  Command,
  Dot,
  Field,
  Identifier,
  If,
  List,
  Nil,
  Number,
  Pipe,
  Range,
  String,
  Template,
  Variable,
  With,
  Comment,
  Break,
  Continue,
  Else,
  End,
};

enum class Builtin {
  And,
  Call,
  Html,
  Index,
  Slice,
  Js,
  Len,
  Not,
  Or,
  Print,
  Printf,
  Println,
  Urlquery,
  Eq,
  Ge,
  Gt,
  Le,
  Lt,
  Ne,
};

struct Node {
  Node(NodeType t, std::size_t p) : type(t), pos(p) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The node in template syntax, as error messages quote it.
  virtual void writeTo(std::string& out) const = 0;
  [[nodiscard]] std::string toString() const {
    std::string s;
    writeTo(s);
    return s;
  }

  NodeType type;
  std::size_t pos;
};

using NodePtr = std::unique_ptr<Node>;

struct TextNode final : Node {
  TextNode(std::size_t p, std::string t) : Node(NodeType::Text, p), text(std::move(t)) {}
  void writeTo(std::string& out) const override;
  std::string text;
};

struct CommentNode final : Node {
  CommentNode(std::size_t p, std::string t) : Node(NodeType::Comment, p), text(std::move(t)) {}
  void writeTo(std::string& out) const override { out += "{{" + text + "}}"; }
  std::string text;
};

struct BoolNode final : Node {
  BoolNode(std::size_t p, bool v) : Node(NodeType::Bool, p), value(v) {}
  void writeTo(std::string& out) const override { out += value ? "true" : "false"; }
  bool value;
};

struct DotNode final : Node {
  explicit DotNode(std::size_t p) : Node(NodeType::Dot, p) {}
  void writeTo(std::string& out) const override { out += "."; }
};

struct NilNode final : Node {
  explicit NilNode(std::size_t p) : Node(NodeType::Nil, p) {}
  void writeTo(std::string& out) const override { out += "nil"; }
};

struct NumberNode final : Node {
  NumberNode(std::size_t p, std::string t) : Node(NodeType::Number, p), text(std::move(t)) {}
  void writeTo(std::string& out) const override { out += text; }
  std::string text;
  // The value the constant takes as an argument of unknown type, worked out
  // once at parse time; constantError is set when it does not fit an int.
  Value constant;
  std::string constantError;
};

struct StringNode final : Node {
  StringNode(std::size_t p, std::string q, std::string t)
      : Node(NodeType::String, p), quoted(std::move(q)), text(std::move(t)) {}
  void writeTo(std::string& out) const override { out += quoted; }
  std::string quoted;
  std::string text;
};

struct FieldNode final : Node {
  FieldNode(std::size_t p, std::vector<std::string> i) : Node(NodeType::Field, p), ident(std::move(i)) {}
  void writeTo(std::string& out) const override {
    for (const auto& id : ident) out += "." + id;
  }
  std::vector<std::string> ident;
};

struct VariableNode final : Node {
  VariableNode(std::size_t p, std::vector<std::string> i)
      : Node(NodeType::Variable, p), ident(std::move(i)) {}
  void writeTo(std::string& out) const override {
    for (std::size_t k = 0; k < ident.size(); ++k) {
      if (k > 0) out += ".";
      out += ident[k];
    }
  }
  std::vector<std::string> ident;
};

struct IdentifierNode final : Node {
  IdentifierNode(std::size_t p, std::string i, Builtin f)
      : Node(NodeType::Identifier, p), ident(std::move(i)), fn(f) {}
  void writeTo(std::string& out) const override { out += ident; }
  std::string ident;
  Builtin fn;
};

struct PipeNode;

struct ChainNode final : Node {
  ChainNode(std::size_t p, NodePtr n) : Node(NodeType::Chain, p), node(std::move(n)) {}
  void writeTo(std::string& out) const override;
  NodePtr node;
  std::vector<std::string> field;
};

struct CommandNode final : Node {
  explicit CommandNode(std::size_t p) : Node(NodeType::Command, p) {}
  void writeTo(std::string& out) const override;
  std::vector<NodePtr> args;
};

struct PipeNode final : Node {
  PipeNode(std::size_t p, int l) : Node(NodeType::Pipe, p), line(l) {}
  void writeTo(std::string& out) const override;
  int line;
  bool isAssign = false;
  std::vector<std::unique_ptr<VariableNode>> decl;
  std::vector<std::unique_ptr<CommandNode>> cmds;
};

struct ActionNode final : Node {
  ActionNode(std::size_t p, int l, std::unique_ptr<PipeNode> pp)
      : Node(NodeType::Action, p), line(l), pipe(std::move(pp)) {}
  void writeTo(std::string& out) const override {
    out += "{{";
    pipe->writeTo(out);
    out += "}}";
  }
  int line;
  std::unique_ptr<PipeNode> pipe;
};

struct ListNode final : Node {
  explicit ListNode(std::size_t p) : Node(NodeType::List, p) {}
  void writeTo(std::string& out) const override {
    for (const auto& n : nodes) n->writeTo(out);
  }
  std::vector<NodePtr> nodes;
};

// if, range and with share one shape.
struct BranchNode final : Node {
  BranchNode(NodeType t, std::size_t p, int l) : Node(t, p), line(l) {}
  void writeTo(std::string& out) const override;
  int line;
  std::unique_ptr<PipeNode> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> elseList;  // null when absent
};

struct TemplateNode final : Node {
  TemplateNode(std::size_t p, int l, std::string n, std::unique_ptr<PipeNode> pp)
      : Node(NodeType::Template, p), line(l), name(std::move(n)), pipe(std::move(pp)) {}
  void writeTo(std::string& out) const override;
  int line;
  std::string name;
  std::unique_ptr<PipeNode> pipe;  // null when absent
};

// break, continue, and the else and end markers the parser uses internally.
struct MarkerNode final : Node {
  MarkerNode(NodeType t, std::size_t p) : Node(t, p) {}
  void writeTo(std::string& out) const override {
    switch (type) {
      case NodeType::Break:
        out += "{{break}}";
        break;
      case NodeType::Continue:
        out += "{{continue}}";
        break;
      case NodeType::Else:
        out += "{{else}}";
        break;
      default:
        out += "{{end}}";
        break;
    }
  }
};

// A named template: the top-level one or one made by define or block.
struct Tree {
  std::string name;
  std::unique_ptr<ListNode> root;
};

// Whether a tree holds nothing but white space and comments.
bool isEmptyTree(const Node* n);

}  // namespace tmpl::detail
