#pragma once

// The template lexer.
//
// It is a state machine in the classic style: outside actions it scans text
// up to the next "{{"; inside an action it emits one item per token until
// "}}". Trim markers ("{{- " and " -}}") remove the white space next to the
// delimiter from the neighbouring text, and comments ("{{/* ... */}}") are
// skipped whole. Errors are items too, carrying the message; after one the
// lexer only returns end of input. Items are produced on demand, one call at
// a time, so no token list is ever built.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace tmpl::detail {

enum class ItemType {
  Error,
  Bool,
  Char,
  CharConstant,
  Comment,
  Complex,
  Assign,
  Declare,
  Eof,
  Field,
  Identifier,
  LeftDelim,
  LeftParen,
  Number,
  Pipe,
  RawString,
  RightDelim,
  RightParen,
  Space,
  String,
  Text,
  Variable,
  Keyword,  // keywords follow
  Block,
  Break,
  Continue,
  Dot,
  Define,
  Else,
  End,
  If,
  Nil,
  Range,
  Template,
  With,
};

struct Item {
  ItemType type = ItemType::Eof;
  std::size_t pos = 0;
  std::string val;  // the token's text, or the message of an error
  int line = 1;
};

// How the item reads in a message: EOF, the message of an error, <keyword>,
// or the quoted text (cut to ten characters).
std::string describe(const Item& item);

class Lexer {
 public:
  explicit Lexer(std::string_view input) : input_(input) {}
  Item next();

 private:
  enum class State {
    Text,
    LeftDelim,
    Comment,
    RightDelim,
    InsideAction,
    Space,
    Identifier,
    Field,
    Variable,
    Char,
    Number,
    Quote,
    RawQuote,
    Done,
  };

  static constexpr char32_t kEof = 0xFFFFFFFF;

  char32_t nextRune();
  char32_t peekRune();
  void backup();
  void emit(ItemType type);
  void ignore();
  State errorf(std::string message);
  bool accept(std::string_view valid);
  void acceptRun(std::string_view valid);
  bool atTerminator();
  struct RightDelim {
    bool delim;
    bool trim;
  };
  RightDelim atRightDelim() const;
  bool scanNumber();

  State run(State s);
  State lexText();
  State lexLeftDelim();
  State lexComment();
  State lexRightDelim();
  State lexInsideAction();
  State lexSpace();
  State lexIdentifier();
  State lexFieldOrVariable(ItemType type);
  State lexChar();
  State lexNumber();
  State lexQuote();
  State lexRawQuote();

  std::string_view input_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  std::size_t width_ = 0;
  int line_ = 1;
  int startLine_ = 1;
  int parenDepth_ = 0;
  State state_ = State::Text;
  std::deque<Item> items_;
};

}  // namespace tmpl::detail
