#pragma once

// The YAML emitter behind the writers: it lays out block maps and lists and
// picks each string's style, keeping an emitter's model of the output
// (current column, indentation, whether the last thing written was white
// space) so that odd cases, such as keys that need the "? key" form, come
// out consistent.
//
// Callers walk their data and call, for a value:
//   emptyMapping() / emptySequence()  for empty collections ("{}", "[]");
//   beginMapping(parent), then key(k) and a value per member, endMapping();
//   beginSequence(parent), then item() and a value per element, endSequence();
//   string(s, parent) or plain(text) for scalars;
// and endDocument() at the end. `parent` is SequenceItem for a value that
// follows item(), Other everywhere else. Map keys are written in the order
// given; sorting them is the caller's business.

#include <string>
#include <string_view>
#include <vector>

namespace processors::yaml {

enum class Parent { Other, SequenceItem };

class Emitter {
 public:
  explicit Emitter(std::string& out) : out_(out) {}

  void emptyMapping();
  void emptySequence();
  void beginMapping(Parent parent) { increaseIndent(false, parent); }
  void key(std::string_view key);
  void endMapping() { popIndent(); }
  void beginSequence(Parent parent) { increaseIndent(false, parent); }
  void item();
  void endSequence() { popIndent(); }
  void string(std::string_view s, Parent parent) { string(s, parent, false); }
  // A scalar that needs no quoting (numbers, booleans, null).
  void plain(std::string_view s);
  void endDocument() { writeIndent(); }

 private:
  enum class Style { Plain, SingleQuoted, DoubleQuoted, Literal };

  void string(std::string_view s, Parent parent, bool simpleKey);
  void singleQuoted(std::string_view s);
  void doubleQuoted(std::string_view s);
  void literal(std::string_view s);
  void put(char c) {
    out_ += c;
    ++column_;
  }
  void write(std::string_view s) {
    out_.append(s);
    column_ += static_cast<long>(s.size());
  }
  void putBreak() {
    out_ += '\n';
    column_ = 0;
    indention_ = true;
  }
  void writeIndent();
  void writeIndicator(std::string_view indicator, bool needWhitespace, bool isWhitespace, bool isIndention);
  void increaseIndent(bool flow, Parent parent);
  void popIndent() {
    indent_ = indents_.back();
    indents_.pop_back();
  }

  std::string& out_;
  long column_ = 0;
  long indent_ = -1;
  bool whitespace_ = true;
  bool indention_ = true;
  std::vector<long> indents_;
};

}  // namespace processors::yaml
