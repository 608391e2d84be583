#pragma once

// The syntax tree of a script, one node type per grammar rule, and the parse
// entry point.
//
// A script is statements separated by line breaks or `;`; a statement is an
// assignment (`x = pipeline`) or a pipeline of commands joined by `|`; a
// command is a name followed by arguments. The tree is immutable once built;
// block values keep pointing into it, so a parsed Script is shared
// (std::shared_ptr) by everything made from it.
//
// A few fields are caches that the evaluator fills on first use (interned
// names, literal values, command look-ups); they never change what a node
// means.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tesk/error.h"
#include "tesk/value.h"

namespace tesk {

// An interned name: equal names of one instance share one pointer.
using Sym = const std::string*;

namespace ast {

struct Pipeline;
struct Cmd;
struct Block;
struct Statements;
struct ArgOrJustDot;

struct IdentNames {
  std::string ident;
  std::vector<std::string> colonParts;
  std::string joined;  // ident and colon parts joined with ":"
  [[nodiscard]] const std::string& str() const { return joined; }
};

struct DotSuffix {
  bool isKey = false;
  IdentNames key;                      // when isKey
  std::unique_ptr<Pipeline> pipeline;  // otherwise
  mutable Value keyValue;              // cache: the key as a text value
};

struct LongIdentDotSuffix {
  bool isKey = false;
  std::string keyName;
  std::unique_ptr<Pipeline> pipeline;
};

struct LongIdent {
  Pos pos;
  std::string varName;
  std::vector<LongIdentDotSuffix> dotSuffix;
  mutable Sym sym = nullptr;
};

struct DoubleStringSpan {
  enum class Kind : uint8_t { Chars, Escaped, IdentRef, LongIdentRef, SubExpr };
  Pos pos;
  Kind kind = Kind::Chars;
  std::string text;  // Chars, Escaped (backslash included), IdentRef ($ included)
  std::unique_ptr<LongIdent> longIdent;
  std::unique_ptr<Pipeline> subExpr;
  mutable Sym sym = nullptr;  // IdentRef
};

struct Literal {
  enum class Kind : uint8_t { StrInter, SingleStrInter, Int };
  Kind kind = Kind::Int;
  std::vector<DoubleStringSpan> doubleSpans;  // StrInter
  std::vector<std::string> singleSpans;       // SingleStrInter
  int64_t intValue = 0;                       // Int
  mutable Value constant;                     // cache for literals without interpolation
  mutable bool constantKnown = false;
};

struct ElementPair;

struct ListOrHash {
  bool emptyList = false;
  bool emptyHash = false;
  std::vector<ElementPair> elements;
};

struct Block {
  std::vector<std::string> names;
  std::vector<Statements> statements;
  mutable std::vector<Sym> syms;  // interned names
};

struct CmdArg {
  enum class Kind : uint8_t { Literal, Ident, Var, PseudoVar, MaybeSub, ListOrHash, Block };
  Kind kind = Kind::Literal;
  std::unique_ptr<ast::Literal> literal;
  IdentNames ident;               // Ident
  std::string name;               // Var, PseudoVar
  std::unique_ptr<Pipeline> sub;  // MaybeSub (null for "()")
  std::unique_ptr<ast::ListOrHash> listOrHash;
  std::unique_ptr<ast::Block> block;
  mutable Sym sym = nullptr;  // Ident (joined) or Var
  mutable Value word;         // cache: bare word as a text value
};

struct ArgDotSuffix {
  Pos pos;
  CmdArg arg;
  std::vector<DotSuffix> dotSuffix;
};

struct JustDotSuffix {
  Pos pos;
  std::vector<DotSuffix> dotSuffix;
};

// What the evaluator found an argument to be on first use, so that the
// common shapes are told apart with one test afterwards. Literal is a text
// literal whose value may be known once evaluated; Switch a bare word
// starting with "-"; SubCommand one parenthesised command.
enum class ArgShape : uint8_t { Unknown, Var, Int, Literal, Word, Switch, SubCommand, Other };

struct ArgOrJustDot {
  std::unique_ptr<ArgDotSuffix> arg;  // exactly one of arg and dot
  std::unique_ptr<JustDotSuffix> dot;
  mutable ArgShape shape = ArgShape::Unknown;
  // The joined name when this is a bare word without dot suffixes.
  [[nodiscard]] const IdentNames* bareIdent() const {
    if (arg && arg->dotSuffix.empty() && arg->arg.kind == CmdArg::Kind::Ident) return &arg->arg.ident;
    return nullptr;
  }
};

struct ElementPair {
  ArgOrJustDot left;
  std::unique_ptr<ArgOrJustDot> right;
};

// Filled by the evaluator: the command a name resolved to, valid while the
// instance's command epoch and the scope's command frame stay the same. The
// command table holds the command; any change to a table bumps the epoch,
// so the pointer is never used after the table let go of it (and the tree
// does not keep procedures, which point back at trees, alive).
using ErasedFn = void (*)();
struct CmdCache {
  uint64_t epoch = 0;
  const void* frame = nullptr;
  Object* command = nullptr;
  ErasedFn macro = nullptr;
  ErasedFn intPair = nullptr;  // the command's form for two integers, if any
  bool anySwitch = true;       // whether an argument is a switch; set with the rest
  bool proc = false;           // whether the command is a procedure
  bool returns = false;        // whether the command is the core `return`
};

struct Cmd {
  Pos pos;
  ArgOrJustDot name;
  std::vector<ArgOrJustDot> invokeArgs;
  mutable CmdCache cache;
};

struct Pipeline {
  Cmd first;
  std::vector<Cmd> rest;
};

struct AssignOrPipeline {
  Cmd first;
  std::unique_ptr<ast::Pipeline> assign;
  std::vector<Cmd> pipeline;
};

struct Statements {
  AssignOrPipeline first;
  std::vector<AssignOrPipeline> rest;
};

struct Script {
  std::unique_ptr<ast::Statements> statements;  // null for an empty script
};

}  // namespace ast

// Parses text into a tree. Failures read "<source>:<line>:<column>: <message>"
// (see the parser for the exact forms). Nesting deeper than maxDepth
// brackets, braces or parentheses fails with a clear message instead of
// exhausting the stack.
[[nodiscard]] Result<std::shared_ptr<const ast::Script>> parse(std::string_view sourceName,
                                                               std::string_view text, int maxDepth = 256);

}  // namespace tesk
