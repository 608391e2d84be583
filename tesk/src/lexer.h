#pragma once

// The lexer: four states kept on a stack (Root, String, LongIdent,
// SingleString). At each position the rules of the state on top are tried in
// order and the first that matches wins, not the longest. `"` and `'` push
// the string states, `${` pushes LongIdent, `(` and `$(` push Root and `)`
// pops, so a `)` closing a parenthesised pipeline inside a string returns to
// the string. Braces and brackets never change the state.
//
// Positions count bytes from 0, lines from 1 and columns (in characters)
// from 1. Whitespace and comments are produced as tokens and skipped by the
// parser.

#include <string>
#include <string_view>
#include <vector>

#include "tesk/error.h"

namespace tesk::lex {

enum class Tok : uint8_t {
  Whitespace,
  Comment,
  StringStart,
  SingleStringStart,
  Int,
  Dollar,
  At,
  Colon,
  Dot,
  LP,
  RP,
  LS,
  RS,
  LC,
  RC,
  NL,
  Pipe,
  EQ,
  Ident,
  Escaped,
  StringEnd,
  IdentRef,
  LongIdentRef,
  StartSubExpr,
  Char,
  LIIdent,
  LIDot,
  LILp,
  LIEnd,
  SingleStringEnd,
  SingleChar,
  Eof,
};

// The token kind's name as written in expectations: "<rp>", "<ident>".
[[nodiscard]] std::string expectName(Tok t);

struct Token {
  Tok kind;
  std::string_view text;  // into the script text
  Pos pos;
};

// Cuts the whole text into tokens (elided kinds left out), ending with Eof.
// Errors carry the "<source>:<line>:<col>: " prefix.
[[nodiscard]] Result<std::vector<Token>> tokenize(std::string_view source, std::string_view text);

// "<source>:<line>:<col>: " as parse errors write it.
[[nodiscard]] std::string posPrefix(std::string_view source, Pos pos);
// A text written as a double-quoted string with backslash escapes.
[[nodiscard]] std::string quote(std::string_view s);

}  // namespace tesk::lex
