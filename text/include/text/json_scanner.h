#pragma once

// A push scanner for standard JSON text: it checks the grammar byte by byte
// and tells a sink about every token, without building anything itself.
//
// The same scanner drives compacting, indenting and tree building, so all
// three agree on what is valid and fail with the same messages: the
// reader's family of "invalid character 'x' <context>" messages, with the
// first offending byte quoted, and "unexpected end of JSON input" when the
// text stops before a value is complete.
//
// The scanner is a state machine over the grammar's positions (begin of a
// value, inside a string, inside a number, after a value ...). Strings,
// digits and white space are consumed by tight inner loops, so the cost per
// byte is a table look-up or a compare. Nesting is kept on an explicit
// stack with a depth limit, so deep input fails cleanly.
//
// Feeding is incremental: feed() may be called several times, and finish()
// tells the scanner that the text has ended. A token's bytes are reported as
// one view, so a token must not be split across two feeds; a number's
// terminating byte may come in a later feed (which is how a line and the
// line break after it are fed as two pieces).
//
// The sink is any type with these members (all called with views into the
// fed bytes):
//   void beginObject(const char* at); void endObject(const char* at, bool empty);
//   void beginArray(const char* at);  void endArray(const char* at, bool empty);
// (`at` points at the bracket)
//   void comma(); void colon();
//   void string(std::string_view quoted, bool hasEscape, bool isKey);
//   void number(std::string_view text);
//   void literal(std::string_view text);   // true, false or null

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/json_syntax.h"

namespace text::json {

// Nesting deeper than this fails with "... exceeded max depth".
inline constexpr std::size_t kMaxDepth = 10000;
// Readers that build a tree stop earlier: the tree and the writers that
// walk it recurse once per level, and the result of converting deeper
// input would be mostly indentation anyway.
inline constexpr std::size_t kMaxTreeDepth = 1000;

template <typename Sink, std::size_t MaxDepth = kMaxDepth>
class Scanner {
 public:
  explicit Scanner(Sink& sink) : sink_(sink) {}

  // Scans more bytes. Returns false once the text is known to be invalid.
  bool feed(std::string_view bytes);
  // Declares the end of the text; returns true when it held exactly one value.
  bool finish();
  // Starts over on a new text, keeping the allocated stack.
  void reset() {
    state_ = State::BeginValue;
    stack_.clear();
    tokenStart_ = valueEnd_ = fedEnd_ = numberEnd_ = errorAt_ = nullptr;
    numberFromEarlierFeed_ = false;
    error_.clear();
  }

  // True once one complete top-level value has been read (white space may
  // follow); the text may still fail later on a byte after the value.
  [[nodiscard]] bool atEndOfValue() const { return state_ == State::EndTop; }
  [[nodiscard]] bool failed() const { return !error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  // Where the top-level value ended: bytes after it are white space.
  [[nodiscard]] const char* valueEnd() const { return valueEnd_; }
  // The offending byte of a failure (null when the text ended too soon).
  // Once a top-level value has ended (valueEnd() is set), a failure can
  // only be the first byte after it that is not white space: where a
  // reader of several values in a row finds the next one.
  [[nodiscard]] const char* errorAt() const { return errorAt_; }

 private:
  enum class State : std::uint8_t {
    BeginValue,
    BeginValueOrEmpty,   // after '['
    BeginStringOrEmpty,  // after '{'
    BeginString,         // after ',' in an object
    InString,
    InStringEsc,
    InStringEscU,
    Neg,
    Zero,
    Digits,
    Dot,
    DotDigits,
    Exp,
    ExpSign,
    ExpDigits,
    Literal,
    EndValue,
    EndTop,
    Error,
  };
  // What the innermost container expects next.
  enum class Frame : std::uint8_t { ObjectKey, ObjectValue, ArrayValue };

  static bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  // Indentation comes in runs; skipping them in a loop of their own keeps
  // the state dispatch out of the way.
  static void skipSpace(const char*& p, const char* end) {
    while (p < end && isSpace(static_cast<unsigned char>(*p))) ++p;
  }
  static bool isHex(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool fail(const char* at, unsigned char c, std::string_view context) {
    error_ = invalidCharacter(c, context);
    errorAt_ = at;
    state_ = State::Error;
    return false;
  }
  // A value just ended at `end`.
  void valueDone(const char* end) {
    if (stack_.empty()) {
      state_ = State::EndTop;
      valueEnd_ = end;
    } else {
      state_ = State::EndValue;
    }
  }
  bool push(unsigned char c, Frame frame) {
    stack_.push_back(frame);
    if (stack_.size() > MaxDepth) return fail(tokenStart_, c, "exceeded max depth");
    return true;
  }
  // Ends the number token running from tokenStart_ to end (or to the end
  // of the previous feed, when the byte that ends it starts this one).
  void endNumber(const char* end) {
    if (numberFromEarlierFeed_) end = numberEnd_;
    sink_.number(std::string_view(tokenStart_, static_cast<std::size_t>(end - tokenStart_)));
    valueDone(end);
  }
  [[nodiscard]] bool inNumber() const {
    return state_ == State::Zero || state_ == State::Digits || state_ == State::DotDigits ||
           state_ == State::ExpDigits;
  }
  // Dispatches on the first byte of a value; p points at it.
  bool beginValue(const char*& p);
  // Handles one byte after a value inside a container.
  bool endValue(const char*& p);

  Sink& sink_;
  State state_ = State::BeginValue;
  std::vector<Frame> stack_;
  const char* tokenStart_ = nullptr;
  const char* valueEnd_ = nullptr;
  const char* errorAt_ = nullptr;
  const char* fedEnd_ = nullptr;  // one past the last byte fed
  const char* numberEnd_ = nullptr;
  bool numberFromEarlierFeed_ = false;
  bool escaped_ = false;      // the current string holds a backslash escape
  int hexLeft_ = 0;           // hex digits still due in a \u escape
  std::string_view literal_;  // the literal being matched
  std::size_t literalPos_ = 0;
  std::string error_;
};

template <typename Sink, std::size_t MaxDepth>
bool Scanner<Sink, MaxDepth>::beginValue(const char*& p) {
  const unsigned char c = static_cast<unsigned char>(*p);
  tokenStart_ = p;
  ++p;
  switch (c) {
    case '{':
      sink_.beginObject(tokenStart_);
      state_ = State::BeginStringOrEmpty;
      return push(c, Frame::ObjectKey);
    case '[':
      sink_.beginArray(tokenStart_);
      state_ = State::BeginValueOrEmpty;
      return push(c, Frame::ArrayValue);
    case '"':
      escaped_ = false;
      state_ = State::InString;
      return true;
    case '-':
      state_ = State::Neg;
      return true;
    case '0':
      state_ = State::Zero;
      return true;
    case 't':
      literal_ = "true";
      break;
    case 'f':
      literal_ = "false";
      break;
    case 'n':
      literal_ = "null";
      break;
    default:
      if (c >= '1' && c <= '9') {
        state_ = State::Digits;
        return true;
      }
      return fail(tokenStart_, c, "looking for beginning of value");
  }
  literalPos_ = 1;
  state_ = State::Literal;
  return true;
}

template <typename Sink, std::size_t MaxDepth>
bool Scanner<Sink, MaxDepth>::endValue(const char*& p) {
  const unsigned char c = static_cast<unsigned char>(*p);
  switch (stack_.back()) {
    case Frame::ObjectKey:
      if (c != ':') return fail(p, c, "after object key");
      ++p;
      sink_.colon();
      stack_.back() = Frame::ObjectValue;
      state_ = State::BeginValue;
      return true;
    case Frame::ObjectValue:
      if (c == ',') {
        ++p;
        sink_.comma();
        stack_.back() = Frame::ObjectKey;
        state_ = State::BeginString;
        return true;
      }
      if (c != '}') return fail(p, c, "after object key:value pair");
      ++p;
      stack_.pop_back();
      sink_.endObject(p - 1, false);
      valueDone(p);
      return true;
    case Frame::ArrayValue:
      if (c == ',') {
        ++p;
        sink_.comma();
        state_ = State::BeginValue;
        return true;
      }
      if (c != ']') return fail(p, c, "after array element");
      ++p;
      stack_.pop_back();
      sink_.endArray(p - 1, false);
      valueDone(p);
      return true;
  }
  return true;
}

template <typename Sink, std::size_t MaxDepth>
bool Scanner<Sink, MaxDepth>::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  numberFromEarlierFeed_ = inNumber() && !bytes.empty();
  if (numberFromEarlierFeed_) numberEnd_ = fedEnd_;
  fedEnd_ = end;
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (state_) {
      case State::Error:
        return false;
      case State::BeginValue:
        if (isSpace(c)) {
          skipSpace(p, end);
          break;
        }
        if (!beginValue(p)) return false;
        break;
      case State::BeginValueOrEmpty:
        if (isSpace(c)) {
          ++p;
          break;
        }
        if (c == ']') {
          ++p;
          stack_.pop_back();
          sink_.endArray(p - 1, true);
          valueDone(p);
          break;
        }
        if (!beginValue(p)) return false;
        break;
      case State::BeginStringOrEmpty:
        if (isSpace(c)) {
          ++p;
          break;
        }
        if (c == '}') {
          ++p;
          stack_.pop_back();
          sink_.endObject(p - 1, true);
          valueDone(p);
          break;
        }
        [[fallthrough]];
      case State::BeginString:
        if (isSpace(c)) {
          skipSpace(p, end);
          break;
        }
        if (c != '"') return fail(p, c, "looking for beginning of object key string");
        tokenStart_ = p++;
        escaped_ = false;
        state_ = State::InString;
        break;
      case State::InString: {
        // The hot loop: everything but the quote, the backslash and control
        // characters is copied as it is.
        while (p < end) {
          c = static_cast<unsigned char>(*p);
          if (c == '"' || c == '\\' || c < 0x20) break;
          ++p;
        }
        if (p == end) break;
        if (c == '"') {
          ++p;
          const bool isKey = !stack_.empty() && stack_.back() == Frame::ObjectKey;
          sink_.string(std::string_view(tokenStart_, static_cast<std::size_t>(p - tokenStart_)), escaped_,
                       isKey);
          valueDone(p);
          break;
        }
        if (c == '\\') {
          ++p;
          escaped_ = true;
          state_ = State::InStringEsc;
          break;
        }
        return fail(p, c, "in string literal");
      }
      case State::InStringEsc:
        switch (c) {
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
          case '\\':
          case '/':
          case '"':
            ++p;
            state_ = State::InString;
            break;
          case 'u':
            ++p;
            hexLeft_ = 4;
            state_ = State::InStringEscU;
            break;
          default:
            return fail(p, c, "in string escape code");
        }
        break;
      case State::InStringEscU:
        if (!isHex(c)) return fail(p, c, "in \\u hexadecimal character escape");
        ++p;
        if (--hexLeft_ == 0) state_ = State::InString;
        break;
      case State::Neg:
        if (c == '0') {
          ++p;
          state_ = State::Zero;
          break;
        }
        if (c >= '1' && c <= '9') {
          ++p;
          state_ = State::Digits;
          break;
        }
        return fail(p, c, "in numeric literal");
      case State::Digits:
        while (p < end && isDigit(static_cast<unsigned char>(*p))) ++p;
        if (p == end) break;
        c = static_cast<unsigned char>(*p);
        [[fallthrough]];
      case State::Zero:
        if (c == '.') {
          ++p;
          state_ = State::Dot;
          break;
        }
        if (c == 'e' || c == 'E') {
          ++p;
          state_ = State::Exp;
          break;
        }
        endNumber(p);
        break;
      case State::Dot:
        if (!isDigit(c)) return fail(p, c, "after decimal point in numeric literal");
        ++p;
        state_ = State::DotDigits;
        break;
      case State::DotDigits:
        while (p < end && isDigit(static_cast<unsigned char>(*p))) ++p;
        if (p == end) break;
        c = static_cast<unsigned char>(*p);
        if (c == 'e' || c == 'E') {
          ++p;
          state_ = State::Exp;
          break;
        }
        endNumber(p);
        break;
      case State::Exp:
        if (c == '+' || c == '-') {
          ++p;
          state_ = State::ExpSign;
          break;
        }
        [[fallthrough]];
      case State::ExpSign:
        if (!isDigit(c)) return fail(p, c, "in exponent of numeric literal");
        ++p;
        state_ = State::ExpDigits;
        break;
      case State::ExpDigits:
        while (p < end && isDigit(static_cast<unsigned char>(*p))) ++p;
        if (p == end) break;
        endNumber(p);
        break;
      case State::Literal:
        if (c != static_cast<unsigned char>(literal_[literalPos_])) {
          std::string context = "in literal ";
          context += literal_;
          context += " (expecting ";
          context += quoteChar(static_cast<unsigned char>(literal_[literalPos_]));
          context += ')';
          return fail(p, c, context);
        }
        ++p;
        if (++literalPos_ == literal_.size()) {
          sink_.literal(literal_);
          valueDone(p);
        }
        break;
      case State::EndValue:
        if (isSpace(c)) {
          skipSpace(p, end);
          break;
        }
        if (!endValue(p)) return false;
        break;
      case State::EndTop:
        if (!isSpace(c)) return fail(p, c, "after top-level value");
        ++p;
        break;
    }
  }
  return state_ != State::Error;
}

template <typename Sink, std::size_t MaxDepth>
bool Scanner<Sink, MaxDepth>::finish() {
  // The text's end acts like one more byte of white space: it ends a
  // number, and anything else still open is cut off.
  static constexpr char kSpace[] = " ";
  switch (state_) {
    case State::Zero:
    case State::Digits:
    case State::DotDigits:
    case State::ExpDigits:
    case State::Neg:
    case State::Dot:
    case State::Exp:
    case State::ExpSign:
    case State::Literal: {
      // Feeding a real space would end the number at the wrong place.
      const char* p = kSpace;
      if (inNumber()) {
        // The number runs to where the last feed stopped.
        numberFromEarlierFeed_ = false;
        endNumber(fedEnd_);
      } else {
        feed(std::string_view(p, 1));
      }
      break;
    }
    default:
      break;
  }
  if (state_ == State::Error) return false;
  if (state_ == State::EndTop) return true;
  error_ = "unexpected end of JSON input";
  state_ = State::Error;
  return false;
}

}  // namespace text::json
