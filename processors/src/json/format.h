#pragma once

// Reshaping JSON text without parsing it into values: the compact form
// (white space outside strings removed) and the indented form (one member
// or element per line, two spaces per level, "{}" and "[]" for empty
// containers). Both keep every token byte for byte: escapes are not
// rewritten and numbers are not normalised.
//
//   std::string out;
//   if (auto ok = json::appendIndented(out, R"({"a":[1,2]})"); !ok) ...

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "processors/error.h"

namespace processors::json {

// Appends the compact form of the one value in text to out; on failure out
// is left as it was.
std::expected<void, Error> appendCompact(std::string& out, std::string_view text);

// Appends the indented form of the one value in text to out, followed by
// the white space that came after the value; on failure out is left as it
// was.
std::expected<void, Error> appendIndented(std::string& out, std::string_view text);

// Scanner sinks behind the two forms, for callers that feed text piece by
// piece.
class CompactSink {
 public:
  explicit CompactSink(std::string& out) : out_(out) {}
  void beginObject(const char*) { out_ += '{'; }
  void endObject(const char*, bool) { out_ += '}'; }
  void beginArray(const char*) { out_ += '['; }
  void endArray(const char*, bool) { out_ += ']'; }
  void comma() { out_ += ','; }
  void colon() { out_ += ':'; }
  void string(std::string_view quoted, bool, bool) { out_.append(quoted); }
  void number(std::string_view text) { out_.append(text); }
  void literal(std::string_view text) { out_.append(text); }

 private:
  std::string& out_;
};

class IndentSink {
 public:
  explicit IndentSink(std::string& out) : out_(out) {}
  void beginObject(const char*) { open('{'); }
  void endObject(const char*, bool) { close('}'); }
  void beginArray(const char*) { open('['); }
  void endArray(const char*, bool) { close(']'); }
  void comma() {
    out_ += ',';
    newline();
  }
  void colon() { out_.append(": "); }
  void string(std::string_view quoted, bool, bool) { token(quoted); }
  void number(std::string_view text) { token(text); }
  void literal(std::string_view text) { token(text); }

 private:
  // The line break after an opening bracket waits for the next token, so
  // that an empty container stays on one line.
  void indentPending() {
    if (needIndent_) {
      needIndent_ = false;
      ++depth_;
      newline();
    }
  }
  void open(char c) {
    indentPending();
    out_ += c;
    needIndent_ = true;
  }
  void close(char c) {
    if (needIndent_) {
      needIndent_ = false;
    } else {
      --depth_;
      newline();
    }
    out_ += c;
  }
  void token(std::string_view text) {
    indentPending();
    out_.append(text);
  }
  void newline() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  std::size_t depth_ = 0;
  bool needIndent_ = false;
};

}  // namespace processors::json
