#pragma once

// One JSON value recorded as a flat list of tokens (a tape), for the
// readers that need to look at a value before writing it: sorting an
// object's members, or turning an array of objects into records. Brackets
// know where their partner is, so a member's value can be skipped in one
// step, and replaying a stretch of the tape into a scanner sink writes it
// again without any recursion.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace processors::json {

struct Token {
  enum class Kind : std::uint8_t {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Key,
    String,
    Number,
    Literal
  };
  Kind kind;
  bool escaped = false;     // a string or key holding a backslash escape
  std::string_view text;    // the token's bytes (strings with their quotes)
  std::size_t partner = 0;  // a bracket: the index of the other one
};

// A scanner sink (scanner.h) that appends every token to a tape.
class TapeSink {
 public:
  explicit TapeSink(std::vector<Token>& tape) : tape_(tape) {}
  void beginObject(const char*) { open(Token::Kind::BeginObject); }
  void endObject(const char*, bool) { close(Token::Kind::EndObject); }
  void beginArray(const char*) { open(Token::Kind::BeginArray); }
  void endArray(const char*, bool) { close(Token::Kind::EndArray); }
  void comma() {}
  void colon() {}
  void string(std::string_view quoted, bool escaped, bool isKey) {
    tape_.push_back({isKey ? Token::Kind::Key : Token::Kind::String, escaped, quoted});
  }
  void number(std::string_view text) { tape_.push_back({Token::Kind::Number, false, text}); }
  void literal(std::string_view text) { tape_.push_back({Token::Kind::Literal, false, text}); }

 private:
  void open(Token::Kind kind) {
    open_.push_back(tape_.size());
    tape_.push_back({kind});
  }
  void close(Token::Kind kind) {
    const std::size_t at = open_.back();
    open_.pop_back();
    tape_[at].partner = tape_.size();
    tape_.push_back({kind, false, {}, at});
  }

  std::vector<Token>& tape_;
  std::vector<std::size_t> open_;
};

// The index just past the value that starts at index i.
inline std::size_t pastValue(const std::vector<Token>& tape, std::size_t i) {
  const Token::Kind k = tape[i].kind;
  return k == Token::Kind::BeginObject || k == Token::Kind::BeginArray ? tape[i].partner + 1 : i + 1;
}

// The decoded text of a string or key token.
std::string decodedString(const Token& token);

// Replays the value starting at index i into sink (any scanner sink), with
// each object's members in name order when sortKeys is set.
template <typename Sink>
void replay(const std::vector<Token>& tape, std::size_t i, Sink& sink, bool sortKeys);

}  // namespace processors::json

#include "json/tape_replay.h"
