// The parser mirrors the grammar one function per construct. A syntax error
// anywhere ends the whole parse, so it travels as a ParseFailure exception
// from the point of detection to parseTemplate, which turns it into the
// returned message; nothing leaves this file by throwing.
//
// Look-ahead is up to three items (a variable, a space and ":=" must be seen
// before knowing that "$x" starts a declaration), kept in a small stack.

#include "parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "lexer.h"
#include "number.h"
#include "text.h"

namespace tmpl::detail {

namespace {

// Not derived from std::exception, so only a handler that names this type (or a catch-all) stops
// it.
struct ParseFailure {
  std::string message;
};

std::optional<Builtin> findBuiltin(std::string_view name) {
  static constexpr std::pair<std::string_view, Builtin> kBuiltins[] = {
      {"and", Builtin::And},
      {"call", Builtin::Call},
      {"html", Builtin::Html},
      {"index", Builtin::Index},
      {"slice", Builtin::Slice},
      {"js", Builtin::Js},
      {"len", Builtin::Len},
      {"not", Builtin::Not},
      {"or", Builtin::Or},
      {"print", Builtin::Print},
      {"printf", Builtin::Printf},
      {"println", Builtin::Println},
      {"urlquery", Builtin::Urlquery},
      {"eq", Builtin::Eq},
      {"ge", Builtin::Ge},
      {"gt", Builtin::Gt},
      {"le", Builtin::Le},
      {"lt", Builtin::Lt},
      {"ne", Builtin::Ne},
  };
  for (const auto& [n, b] : kBuiltins) {
    if (n == name) return b;
  }
  return std::nullopt;
}

// Yields at least one part, even for empty input, which lets useVar read element 0 unchecked.
// "$x.a.b" gives "$x", "a" and "b".
std::vector<std::string> splitDots(std::string_view s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Holds the state for one template body: its look-ahead, visible variables and nesting counters.
// Definitions and blocks get a second Parser on the same lexer and tree set, so control may pass
// between parsers only when neither has an item pending; otherwise that item would be lost to the
// other.
class Parser {
 public:
  Parser(Lexer& lex, TreeSet& set, std::string name) : lex_(lex), set_(set), name_(std::move(name)) {}

  void parseTop();

 private:
  // Token stream with push-back.
  Item& next() {
    // Pending items are stored in reverse: token_[peekCount_ - 1] comes out next and token_[0]
    // last. The returned reference points into this buffer, so copy the item before anything reads
    // further.
    if (peekCount_ > 0) {
      --peekCount_;
    } else {
      token_[0] = lex_.next();
    }
    return token_[static_cast<std::size_t>(peekCount_)];
  }
  void backup() { ++peekCount_; }
  // Puts t1 back in front of token_[0], which must still hold the item read after it. The items
  // then come out as t1, token_[0].
  void backup2(Item t1) {
    token_[1] = std::move(t1);
    peekCount_ = 2;
  }
  // As backup2, with the order of replay t2, t1, token_[0].
  void backup3(Item t2, Item t1) {
    token_[1] = std::move(t1);
    token_[2] = std::move(t2);
    peekCount_ = 3;
  }
  Item& peek() {
    if (peekCount_ > 0) return token_[static_cast<std::size_t>(peekCount_ - 1)];
    peekCount_ = 1;
    token_[0] = lex_.next();
    return token_[0];
  }
  // Skipped spaces are gone for good: a later backup() restores only the item returned. This
  // matters in command(), where a space separates operands.
  Item& nextNonSpace() {
    for (;;) {
      Item& t = next();
      if (t.type != ItemType::Space) return t;
    }
  }
  Item peekNonSpace() {
    Item t = nextNonSpace();
    backup();
    return t;
  }

  // The line reported is that of token_[0], the item last read from the lexer, which may be one
  // looked ahead at.
  [[noreturn]] void errorf(const std::string& message) const {
    throw ParseFailure{fmt::format("template: {}:{}: {}", set_.parseName, token_[0].line, message)};
  }
  [[noreturn]] void unexpected(const Item& token, std::string_view context) const {
    if (token.type == ItemType::Error) {
      std::string extra;
      // For an action spread over several lines, the message also names the line where it began.
      // If the lexer's text already ends in " action", the words " in action" are cut, giving "...
      // action started at NAME:3" without the repetition.
      if (actionLine_ != 0 && actionLine_ != token.line) {
        extra = fmt::format(" in action started at {}:{}", set_.parseName, actionLine_);
        if (token.val.ends_with(" action")) extra = extra.substr(std::string_view(" in action").size());
      }
      errorf(token.val + extra);
    }
    errorf(fmt::format("unexpected {} in {}", describe(token), context));
  }
  Item expect(ItemType expected, std::string_view context) {
    Item token = nextNonSpace();
    if (token.type != expected) unexpected(token, context);
    return token;
  }

  // Counts nesting for the lifetime of a scope. The test comes before the increment because a
  // throwing constructor gets no destructor call, so the count stays balanced. Level 250 is
  // accepted and level 251 refused.
  struct DepthGuard {
    explicit DepthGuard(Parser& p, const char* message) : parser(p) {
      if (parser.depth_ >= kMaxParseDepth) parser.errorf(message);
      ++parser.depth_;
    }
    ~DepthGuard() { --parser.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    Parser& parser;
  };

  void parseDefinition();
  void addTree(std::unique_ptr<Tree> tree);
  std::pair<std::unique_ptr<ListNode>, NodePtr> itemList();
  NodePtr textOrAction();
  NodePtr action();
  NodePtr breakOrContinue(const Item& keyword);
  NodePtr elseControl();
  NodePtr endControl();
  NodePtr branchControl(NodeType type, const char* context);
  NodePtr blockControl();
  NodePtr templateControl();
  std::string parseTemplateName(const Item& token, std::string_view context);
  std::unique_ptr<PipeNode> pipeline(const char* context, ItemType end);
  void checkPipeline(const PipeNode& pipe, std::string_view context);
  std::unique_ptr<CommandNode> command();
  NodePtr operand();
  NodePtr term();
  NodePtr useVar(std::size_t pos, const std::string& name);
  std::string unquoteOrFail(const std::string& literal) const {
    auto s = unquote(literal);
    if (!s) errorf("invalid syntax");
    return *s;
  }

  Lexer& lex_;
  TreeSet& set_;
  std::string name_;
  std::array<Item, 3> token_{};
  int peekCount_ = 0;
  // Names in scope, with their "$", in order of declaration. "$" itself is present from the start,
  // and branchControl cuts the list back when its construct ends.
  std::vector<std::string> vars_{"$"};
  // Starts at 0 in each new Parser, so a break inside a block body is refused even if the block
  // stands within a range of the enclosing template.
  int rangeDepth_ = 0;
  // Zero means no action is being read; unexpected() relies on that.
  int actionLine_ = 0;
  int depth_ = 0;
};

// An empty tree never displaces a non-empty one, and a non-empty tree may replace an empty one.
// Only two non-empty trees of the same name are an error, so placeholder definitions can coexist
// with the real one in either order.
void Parser::addTree(std::unique_ptr<Tree> tree) {
  auto it = set_.trees.find(tree->name);
  if (it == set_.trees.end() || isEmptyTree(it->second->root.get())) {
    set_.trees[tree->name] = std::move(tree);
    return;
  }
  if (!isEmptyTree(tree->root.get())) {
    std::string quoted;
    appendQuoted(quoted, tree->name, false);
    errorf("template: multiple definition of template " + quoted);
  }
}

void Parser::parseTop() {
  auto root = std::make_unique<ListNode>(peek().pos);
  while (peek().type != ItemType::Eof) {
    if (peek().type == ItemType::LeftDelim) {
      Item delim = next();
      // Definitions are recognised only here, at top level; inside a body the keyword reaches
      // pipeline() and is rejected. With the keyword consumed nothing is pending, so the
      // sub-parser can go on straight from the shared lexer.
      if (nextNonSpace().type == ItemType::Define) {
        // A definition is parsed as a tree of its own with its own variables.
        Parser sub(lex_, set_, "definition");
        sub.parseDefinition();
        continue;
      }
      // Not a definition: the delimiter goes back in front of the item just read, so textOrAction
      // sees the whole action.
      backup2(std::move(delim));
    }
    NodePtr n = textOrAction();
    if (n->type == NodeType::End || n->type == NodeType::Else) errorf("unexpected " + n->toString());
    root->nodes.push_back(std::move(n));
  }
  // The main tree is added after the definitions. If one of them has the same name and a body, and
  // the text around it is empty, addTree keeps the definition.
  auto tree = std::make_unique<Tree>();
  tree->name = name_;
  tree->root = std::move(root);
  addTree(std::move(tree));
}

void Parser::parseDefinition() {
  constexpr std::string_view context = "define clause";
  Item name = nextNonSpace();
  if (name.type != ItemType::String && name.type != ItemType::RawString) unexpected(name, context);
  name_ = unquoteOrFail(name.val);
  expect(ItemType::RightDelim, context);
  auto [list, end] = itemList();
  if (end->type != NodeType::End) errorf(fmt::format("unexpected {} in {}", end->toString(), context));
  auto tree = std::make_unique<Tree>();
  tree->name = name_;
  tree->root = std::move(list);
  addTree(std::move(tree));
}

// Collects nodes up to an end or else and hands that marker back separately, since only the caller
// knows whether an else is allowed. Running out of input is an error here because a list opened by
// a construct has to be closed.
std::pair<std::unique_ptr<ListNode>, NodePtr> Parser::itemList() {
  auto list = std::make_unique<ListNode>(peekNonSpace().pos);
  while (peekNonSpace().type != ItemType::Eof) {
    NodePtr n = textOrAction();
    if (n->type == NodeType::End || n->type == NodeType::Else) return {std::move(list), std::move(n)};
    list->nodes.push_back(std::move(n));
  }
  errorf("unexpected EOF");
}

NodePtr Parser::textOrAction() {
  Item& token = nextNonSpace();
  switch (token.type) {
    case ItemType::Text:
      return std::make_unique<TextNode>(token.pos, token.val);
    case ItemType::LeftDelim: {
      // Must be taken before action() runs, as that call reads new items into the slot token
      // refers to.
      actionLine_ = token.line;
      NodePtr n = action();
      actionLine_ = 0;
      return n;
    }
    case ItemType::Comment:
      return std::make_unique<CommentNode>(token.pos, token.val);
    default:
      unexpected(token, "input");
  }
}

NodePtr Parser::action() {
  Item token = nextNonSpace();
  switch (token.type) {
    case ItemType::Block:
      return blockControl();
    case ItemType::Break:
    case ItemType::Continue:
      return breakOrContinue(token);
    case ItemType::Else:
      return elseControl();
    case ItemType::End:
      return endControl();
    case ItemType::If:
      return branchControl(NodeType::If, "if");
    case ItemType::Range:
      return branchControl(NodeType::Range, "range");
    case ItemType::Template:
      return templateControl();
    case ItemType::With:
      return branchControl(NodeType::With, "with");
    default:
      break;
  }
  backup();
  Item& t = peek();
  // Copied out first: t refers to the look-ahead buffer, which pipeline() overwrites, and the
  // order in which arguments are evaluated is not fixed.
  std::size_t pos = t.pos;
  int line = t.line;
  return std::make_unique<ActionNode>(pos, line, pipeline("command", ItemType::RightDelim));
}

NodePtr Parser::breakOrContinue(const Item& keyword) {
  bool isBreak = keyword.type == ItemType::Break;
  const char* context = isBreak ? "{{break}}" : "{{continue}}";
  Item token = nextNonSpace();
  if (token.type != ItemType::RightDelim) unexpected(token, context);
  // The doubled braces are fmt escapes, so the message shows {{range}}. The context is passed as
  // an argument and keeps its braces as they are.
  if (rangeDepth_ == 0) errorf(fmt::format("{} outside {{{{range}}}}", context));
  return std::make_unique<MarkerNode>(isBreak ? NodeType::Break : NodeType::Continue, keyword.pos);
}

NodePtr Parser::elseControl() {
  Item p = peekNonSpace();
  // "{{else if ...}}" and "{{else with ...}}" leave the keyword pending; the
  // branch parser then nests a new if or with in the else branch.
  if (p.type == ItemType::If || p.type == ItemType::With)
    return std::make_unique<MarkerNode>(NodeType::Else, p.pos);
  Item token = expect(ItemType::RightDelim, "else");
  return std::make_unique<MarkerNode>(NodeType::Else, token.pos);
}

NodePtr Parser::endControl() {
  Item token = expect(ItemType::RightDelim, "end");
  return std::make_unique<MarkerNode>(NodeType::End, token.pos);
}

// Handles if, range and with once the keyword has been read. Variables declared in the pipeline,
// the body or the else part are dropped together at the end by cutting vars_ back to its size on
// entry. The guard stays alive through the recursion, so each "else if" adds a level of depth.
NodePtr Parser::branchControl(NodeType type, const char* context) {
  DepthGuard guard(*this, "max nesting depth exceeded");
  std::size_t mark = vars_.size();
  auto pipe = pipeline(context, ItemType::RightDelim);
  if (type == NodeType::Range) ++rangeDepth_;
  auto [list, next] = itemList();
  // Lowered before the else part is read, so a break there belongs to an outer range or is
  // refused.
  if (type == NodeType::Range) --rangeDepth_;
  auto node = std::make_unique<BranchNode>(type, pipe->pos, pipe->line);
  if (next->type == NodeType::Else) {
    ItemType pending = peek().type;
    // Only if may chain to if, and with to with. For a mixed form such as {{with .A}}..{{else if
    // .B}} the pending keyword goes to itemList, which reports it as unexpected.
    if ((type == NodeType::If && pending == ItemType::If) ||
        (type == NodeType::With && pending == ItemType::With)) {
      // Takes the pending keyword; the local variable next hides the method, hence this->.
      this->next();
      node->elseList = std::make_unique<ListNode>(next->pos);
      // The recursive call also consumes the {{end}}. In {{if .A}}x{{else if .B}}y{{end}} that one
      // end closes both branches.
      node->elseList->nodes.push_back(branchControl(type, context));
    } else {
      auto [elseList, end] = itemList();
      if (end->type != NodeType::End) errorf("expected end; found " + end->toString());
      node->elseList = std::move(elseList);
    }
  }
  node->pipe = std::move(pipe);
  node->list = std::move(list);
  vars_.resize(mark);
  return node;
}

std::string Parser::parseTemplateName(const Item& token, std::string_view context) {
  if (token.type == ItemType::String || token.type == ItemType::RawString) return unquoteOrFail(token.val);
  unexpected(token, context);
}

NodePtr Parser::blockControl() {
  DepthGuard guard(*this, "max nesting depth exceeded");
  constexpr std::string_view context = "block clause";
  Item token = nextNonSpace();
  std::string name = parseTemplateName(token, context);
  auto pipe = pipeline("block clause", ItemType::RightDelim);
  // The block's body is a template of its own and sees none of our variables.
  Parser body(lex_, set_, name);
  // The guard has already counted this block, and passing the depth on keeps nested blocks from
  // starting again at zero.
  body.depth_ = depth_;
  auto [list, end] = body.itemList();
  if (end->type != NodeType::End) errorf(fmt::format("unexpected {} in {}", end->toString(), context));
  auto tree = std::make_unique<Tree>();
  tree->name = name;
  tree->root = std::move(list);
  body.addTree(std::move(tree));
  // The body parser read ahead into its own look-ahead buffer; nothing is
  // pending there because itemList stops right after an {{end}}.
  return std::make_unique<TemplateNode>(token.pos, token.line, name, std::move(pipe));
}

NodePtr Parser::templateControl() {
  constexpr std::string_view context = "template clause";
  Item token = nextNonSpace();
  std::string name = parseTemplateName(token, context);
  std::unique_ptr<PipeNode> pipe;
  if (nextNonSpace().type != ItemType::RightDelim) {
    backup();
    pipe = pipeline("template clause", ItemType::RightDelim);
  }
  // Without an argument, as in {{template "x"}}, pipe stays null, so users of the node have to
  // test it.
  return std::make_unique<TemplateNode>(token.pos, token.line, name, std::move(pipe));
}

// Works in two phases: optional declarations, then commands until the end item, which is consumed.
// Each command() call eats the '|' after it, so the second loop always stands at the start of a
// stage. A leading variable that turns out to be no declaration is put back and read again as an
// operand.
std::unique_ptr<PipeNode> Parser::pipeline(const char* context, ItemType end) {
  Item first = peekNonSpace();
  auto pipe = std::make_unique<PipeNode>(first.pos, first.line);
  for (;;) {
    Item v = peekNonSpace();
    if (v.type != ItemType::Variable) break;
    next();
    // Saved before peekNonSpace drops it. The space separates operands: without it "$x .F" would
    // be read like the field access "$x.F", and "$x 1" would fail in command().
    Item tokenAfterVariable = peek();
    Item nxt = peekNonSpace();
    if (nxt.type == ItemType::Assign || nxt.type == ItemType::Declare) {
      pipe->isAssign = nxt.type == ItemType::Assign;
      nextNonSpace();
      pipe->decl.push_back(std::make_unique<VariableNode>(v.pos, std::vector<std::string>{v.val}));
      // From here on useVar accepts the name.
      vars_.push_back(v.val);
      break;
    }
    if (nxt.type == ItemType::Char && nxt.val == ",") {
      nextNonSpace();
      pipe->decl.push_back(std::make_unique<VariableNode>(v.pos, std::vector<std::string>{v.val}));
      vars_.push_back(v.val);
      // In "range $i, $v := .L" the first turn records $i and goes round for $v. A second comma
      // finds two declarations and fails. A closing item after the comma also continues, so that
      // checkPipeline can report the missing value.
      if (std::string_view(context) == "range" && pipe->decl.size() < 2) {
        ItemType t = peekNonSpace().type;
        if (t == ItemType::Variable || t == ItemType::RightDelim || t == ItemType::RightParen) continue;
        errorf("range can only initialize variables");
      }
      errorf(fmt::format("too many declarations in {}", context));
    }
    if (tokenAfterVariable.type == ItemType::Space) {
      backup3(std::move(v), std::move(tokenAfterVariable));
    } else {
      backup2(std::move(v));
    }
    break;
  }
  for (;;) {
    Item& token = nextNonSpace();
    if (token.type == end) {
      checkPipeline(*pipe, context);
      return pipe;
    }
    switch (token.type) {
      case ItemType::Bool:
      case ItemType::CharConstant:
      case ItemType::Complex:
      case ItemType::Dot:
      case ItemType::Field:
      case ItemType::Identifier:
      case ItemType::Number:
      case ItemType::Nil:
      case ItemType::RawString:
      case ItemType::String:
      case ItemType::Variable:
      case ItemType::LeftParen:
        backup();
        pipe->cmds.push_back(command());
        break;
      default:
        unexpected(token, context);
    }
  }
}

// A stage after the first receives the previous result, which a constant cannot take, so the loop
// starts at 1. For "1 | 2" it reports stage 2, counting from one. Reading args[0] relies on
// command() refusing empty commands.
void Parser::checkPipeline(const PipeNode& pipe, std::string_view context) {
  if (pipe.cmds.empty()) errorf(fmt::format("missing value for {}", context));
  for (std::size_t k = 1; k < pipe.cmds.size(); ++k) {
    switch (pipe.cmds[k]->args[0]->type) {
      case NodeType::Bool:
      case NodeType::Dot:
      case NodeType::Nil:
      case NodeType::Number:
      case NodeType::String:
        errorf(fmt::format("non executable command in pipeline stage {}", k + 1));
      default:
        break;
    }
  }
}

// Reads one stage: operands separated by spaces. A closing delimiter or parenthesis is put back
// for pipeline(), which knows which of the two it expects; a '|' is consumed. After a trailing
// space operand() returns null and the loop ends on the item that follows.
std::unique_ptr<CommandNode> Parser::command() {
  auto cmd = std::make_unique<CommandNode>(peekNonSpace().pos);
  for (;;) {
    peekNonSpace();
    if (NodePtr op = operand()) cmd->args.push_back(std::move(op));
    Item& token = next();
    if (token.type == ItemType::Space) continue;
    if (token.type == ItemType::RightDelim || token.type == ItemType::RightParen) {
      backup();
    } else if (token.type != ItemType::Pipe) {
      unexpected(token, "operand");
    }
    break;
  }
  if (cmd->args.empty()) errorf("empty command");
  return cmd;
}

NodePtr Parser::operand() {
  NodePtr node = term();
  if (!node) return nullptr;
  // A field directly after a term, with no space item between, extends it. Fields and variables
  // absorb the names into their own path, so ".A" followed by ".B" becomes one node; constants
  // refuse them; other nodes, such as a parenthesized pipeline, are wrapped in a ChainNode.
  if (peek().type == ItemType::Field) {
    auto chain = std::make_unique<ChainNode>(peek().pos, nullptr);
    while (peek().type == ItemType::Field) {
      std::string f = next().val;
      chain->field.push_back(f.substr(1));
    }
    switch (node->type) {
      case NodeType::Field: {
        auto& ident = static_cast<FieldNode*>(node.get())->ident;
        ident.insert(ident.end(), chain->field.begin(), chain->field.end());
        return std::make_unique<FieldNode>(chain->pos, std::move(ident));
      }
      case NodeType::Variable: {
        auto& ident = static_cast<VariableNode*>(node.get())->ident;
        ident.insert(ident.end(), chain->field.begin(), chain->field.end());
        return std::make_unique<VariableNode>(chain->pos, std::move(ident));
      }
      case NodeType::Bool:
      case NodeType::String:
      case NodeType::Number:
      case NodeType::Nil:
      case NodeType::Dot: {
        std::string q;
        appendQuoted(q, node->toString(), false);
        errorf("unexpected . after term " + q);
      }
      default:
        chain->node = std::move(node);
        return chain;
    }
  }
  return node;
}

// Returns null, with the item put back, when it cannot start a term. An item that can start one
// but is malformed ends the parse.
NodePtr Parser::term() {
  Item& token = nextNonSpace();
  switch (token.type) {
    case ItemType::Identifier: {
      auto fn = findBuiltin(token.val);
      if (!fn) {
        std::string q;
        appendQuoted(q, token.val, false);
        errorf("function " + q + " not defined");
      }
      return std::make_unique<IdentifierNode>(token.pos, token.val, *fn);
    }
    case ItemType::Dot:
      return std::make_unique<DotNode>(token.pos);
    case ItemType::Nil:
      return std::make_unique<NilNode>(token.pos);
    case ItemType::Variable:
      return useVar(token.pos, token.val);
    case ItemType::Field:
      return std::make_unique<FieldNode>(token.pos, splitDots(std::string_view(token.val).substr(1)));
    case ItemType::Bool:
      return std::make_unique<BoolNode>(token.pos, token.val == "true");
    case ItemType::CharConstant:
    case ItemType::Complex:
    case ItemType::Number: {
      auto n = std::make_unique<NumberNode>(token.pos, token.val);
      std::string err = evaluateNumber(*n, token.type);
      if (!err.empty()) errorf(err);
      return n;
    }
    case ItemType::LeftParen: {
      // Parentheses recurse through pipeline, command and operand back to term, and this guard
      // bounds that cycle.
      DepthGuard guard(*this, "max expression depth exceeded");
      return pipeline("parenthesized pipeline", ItemType::RightParen);
    }
    case ItemType::String:
    case ItemType::RawString: {
      std::string text = unquoteOrFail(token.val);
      return std::make_unique<StringNode>(token.pos, token.val, std::move(text));
    }
    default:
      backup();
      return nullptr;
  }
}

NodePtr Parser::useVar(std::size_t pos, const std::string& name) {
  auto v = std::make_unique<VariableNode>(pos, splitDots(name));
  // Only the part before the first dot has to be declared; the others are field names.
  if (std::find(vars_.begin(), vars_.end(), v->ident[0]) != vars_.end()) return v;
  std::string q;
  appendQuoted(q, v->ident[0], false);
  errorf("undefined variable " + q);
}

}  // namespace

std::expected<std::unique_ptr<TreeSet>, std::string> parseTemplate(std::string_view name,
                                                                   std::string_view text) {
  auto set = std::make_unique<TreeSet>();
  set->text = std::string(text);
  set->parseName = std::string(name);
  // The lexer reads the copy owned by the set, not the caller's view, and set is declared first so
  // that it outlives the lexer.
  Lexer lex(set->text);
  Parser parser(lex, *set, std::string(name));
  try {
    parser.parseTop();
  } catch (const ParseFailure& failure) {
    // The set, with trees gathered so far, is destroyed here, so a caller never gets a partial
    // result.
    return std::unexpected(failure.message);
  }
  return set;
}

}  // namespace tmpl::detail
