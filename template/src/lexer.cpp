/*
 * Splits template text into tokens on demand. next() runs one state function at a time until an
 * item is queued, and the function's result is the state to run after it. The bytes from start_ to
 * pos_ are the pending token: emit() queues them, ignore() drops them, and both then move start_
 * up to pos_. Runes read through nextRune() update line_ as they go, whereas states that move pos_
 * directly leave the newlines to be counted afterwards. An error queues its message and ends in
 * Done.
 */
#include "lexer.h"

#include <fmt/format.h>

#include <algorithm>

#include "text.h"

namespace tmpl::detail {

namespace {

constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";
constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";
constexpr std::size_t kTrimMarkerLen = 2;

bool isSpace(char32_t r) { return r == ' ' || r == '\t' || r == '\r' || r == '\n'; }
bool isAlphaNumeric(char32_t r) { return r == '_' || isLetter(r) || isDigit(r); }

// The white space is part of the marker, so "{{-3}}" holds the number -3, while "{{- 3}}" trims
// the text before it and holds 3.
bool hasLeftTrimMarker(std::string_view s) {
  return s.size() >= 2 && s[0] == '-' && isSpace(static_cast<unsigned char>(s[1]));
}
bool hasRightTrimMarker(std::string_view s) {
  return s.size() >= 2 && isSpace(static_cast<unsigned char>(s[0])) && s[1] == '-';
}

std::size_t rightTrimLength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && isSpace(static_cast<unsigned char>(s[n - 1]))) --n;
  return s.size() - n;
}
std::size_t leftTrimLength(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && isSpace(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

// Error stands for "not a keyword" here; lexIdentifier() tests for it before trying the other
// kinds.
ItemType keyword(std::string_view word) {
  static constexpr std::pair<std::string_view, ItemType> kKeywords[] = {
      {".", ItemType::Dot},
      {"block", ItemType::Block},
      {"break", ItemType::Break},
      {"continue", ItemType::Continue},
      {"define", ItemType::Define},
      {"else", ItemType::Else},
      {"end", ItemType::End},
      {"if", ItemType::If},
      {"range", ItemType::Range},
      {"nil", ItemType::Nil},
      {"template", ItemType::Template},
      {"with", ItemType::With},
  };
  for (const auto& [name, type] : kKeywords) {
    if (name == word) return type;
  }
  return ItemType::Error;
}

// The form %#U gives a character: U+007D '}'.
std::string unicodeForm(char32_t r) {
  std::string s = fmt::format("U+{:04X}", static_cast<std::uint32_t>(r));
  if (isPrint(r)) {
    s += " '";
    ::text::utf8::append(s, r);
    s += "'";
  }
  return s;
}

}  // namespace

std::string describe(const Item& item) {
  if (item.type == ItemType::Eof) return "EOF";
  if (item.type == ItemType::Error) return item.val;
  // Relies on the order of ItemType: what is declared after Keyword is shown in angle brackets,
  // such as <range>.
  if (item.type > ItemType::Keyword) return "<" + item.val + ">";
  std::string out;
  if (item.val.size() > 10) {
    std::size_t cut = 0;
    // Steps over whole runes rather than bytes, so the cut cannot split a multi-byte character.
    // From "abcdefghijkl" it keeps "abcdefghij".
    for (int k = 0; k < 10; ++k)
      cut += static_cast<std::size_t>(decodeRune(std::string_view(item.val).substr(cut)).width);
    appendQuoted(out, std::string_view(item.val).substr(0, cut), false);
    out += "...";
  } else {
    appendQuoted(out, item.val, false);
  }
  return out;
}

char32_t Lexer::nextRune() {
  if (pos_ >= input_.size()) {
    // A zero width makes a backup() after end of input change nothing.
    width_ = 0;
    return kEof;
  }
  Decoded d = decodeRune(input_.substr(pos_));
  width_ = static_cast<std::size_t>(d.width);
  pos_ += width_;
  if (d.rune == '\n') ++line_;
  return d.rune;
}

// Leaves width_ at the size of the rune peeked at, so a backup() straight after a peek would move
// pos_ back a second time.
char32_t Lexer::peekRune() {
  char32_t r = nextRune();
  backup();
  return r;
}

// Undoes one nextRune() only, because width_ remembers just the latest rune. The newline check
// reverses the line count that nextRune() added.
void Lexer::backup() {
  pos_ -= width_;
  if (width_ == 1 && input_[pos_] == '\n') --line_;
}

void Lexer::emit(ItemType type) {
  items_.push_back(Item{type, start_, std::string(input_.substr(start_, pos_ - start_)), startLine_});
  start_ = pos_;
  startLine_ = line_;
}

void Lexer::ignore() {
  // Counts newlines itself because callers arrive after moving pos_ directly. Newlines already
  // read with nextRune() since start_ would be counted twice, so such runes must be backed up
  // first.
  line_ += static_cast<int>(std::count(input_.begin() + static_cast<std::ptrdiff_t>(start_),
                                       input_.begin() + static_cast<std::ptrdiff_t>(pos_), '\n'));
  start_ = pos_;
  startLine_ = line_;
}

Lexer::State Lexer::errorf(std::string message) {
  // Placed at the beginning of the pending token, so an unclosed comment is reported where it
  // opens, not at the end of input.
  items_.push_back(Item{ItemType::Error, start_, std::move(message), startLine_});
  return State::Done;
}

bool Lexer::accept(std::string_view valid) {
  char32_t r = nextRune();
  // The range test must come before the cast to char: U+0130 would otherwise narrow to 0x30 and
  // match '0'.
  if (r != kEof && r < 0x80 && valid.find(static_cast<char>(r)) != std::string_view::npos) return true;
  backup();
  return false;
}

void Lexer::acceptRun(std::string_view valid) {
  for (;;) {
    char32_t r = nextRune();
    if (r == kEof || r >= 0x80 || valid.find(static_cast<char>(r)) == std::string_view::npos) break;
  }
  backup();
}

bool Lexer::atTerminator() {
  char32_t r = peekRune();
  if (isSpace(r)) return true;
  switch (r) {
    case kEof:
    case '.':
    case ',':
    case '|':
    case ':':
    case ')':
    case '(':
      return true;
    default:
      break;
  }
  // A single '}' does not end a word; it takes the full delimiter.
  return input_.substr(pos_).starts_with(kRightDelim);
}

Lexer::RightDelim Lexer::atRightDelim() const {
  std::string_view rest = input_.substr(pos_);
  if (hasRightTrimMarker(rest) && rest.substr(kTrimMarkerLen).starts_with(kRightDelim)) return {true, true};
  if (rest.starts_with(kRightDelim)) return {true, false};
  return {false, false};
}

Item Lexer::next() {
  // A state may queue nothing, as a comment does, or two items, as the last text followed by Eof;
  // hence the loop and the queue.
  while (items_.empty()) {
    if (state_ == State::Done) return Item{ItemType::Eof, pos_, "", line_};
    state_ = run(state_);
  }
  Item item = std::move(items_.front());
  items_.pop_front();
  return item;
}

Lexer::State Lexer::run(State s) {
  switch (s) {
    case State::Text:
      return lexText();
    case State::LeftDelim:
      return lexLeftDelim();
    case State::Comment:
      return lexComment();
    case State::RightDelim:
      return lexRightDelim();
    case State::InsideAction:
      return lexInsideAction();
    case State::Space:
      return lexSpace();
    case State::Identifier:
      return lexIdentifier();
    case State::Field:
      return lexFieldOrVariable(ItemType::Field);
    case State::Variable:
      if (atTerminator()) {
        emit(ItemType::Variable);
        return State::InsideAction;
      }
      return lexFieldOrVariable(ItemType::Variable);
    case State::Char:
      return lexChar();
    case State::Number:
      return lexNumber();
    case State::Quote:
      return lexQuote();
    case State::RawQuote:
      return lexRawQuote();
    case State::Done:
      return State::Done;
  }
  return State::Done;
}

Lexer::State Lexer::lexText() {
  // This state moves pos_ without nextRune(), so the old width_ no longer applies; zero keeps a
  // backup() from acting on it.
  width_ = 0;
  std::size_t x = input_.find(kLeftDelim, pos_);
  if (x != std::string_view::npos) {
    std::size_t trim = 0;
    if (hasLeftTrimMarker(input_.substr(x + kLeftDelim.size()))) {
      // For "hi  {{- x}}", x is 4 and trim is 2, so the text emitted is "hi" and the two spaces
      // are dropped below. The search stops at start_, so it cannot reach into an earlier token.
      trim = rightTrimLength(input_.substr(start_, x - start_));
    }
    pos_ = x - trim;
    // Text that is empty or wholly trimmed away produces no item.
    if (pos_ > start_) {
      line_ += static_cast<int>(std::count(input_.begin() + static_cast<std::ptrdiff_t>(start_),
                                           input_.begin() + static_cast<std::ptrdiff_t>(pos_), '\n'));
      emit(ItemType::Text);
    }
    pos_ += trim;
    ignore();
    return State::LeftDelim;
  }
  pos_ = input_.size();
  if (pos_ > start_) {
    line_ += static_cast<int>(
        std::count(input_.begin() + static_cast<std::ptrdiff_t>(start_), input_.end(), '\n'));
    emit(ItemType::Text);
  }
  emit(ItemType::Eof);
  return State::Done;
}

Lexer::State Lexer::lexLeftDelim() {
  pos_ += kLeftDelim.size();
  bool trim = hasLeftTrimMarker(input_.substr(pos_));
  std::size_t after = trim ? kTrimMarkerLen : 0;
  if (input_.substr(pos_ + after).starts_with(kLeftComment)) {
    pos_ += after;
    ignore();
    return State::Comment;
  }
  // Emitted before the marker is skipped, so the item's text is exactly "{{".
  emit(ItemType::LeftDelim);
  pos_ += after;
  ignore();
  parenDepth_ = 0;
  return State::InsideAction;
}

Lexer::State Lexer::lexComment() {
  pos_ += kLeftComment.size();
  std::size_t x = input_.find(kRightComment, pos_);
  if (x == std::string_view::npos) return errorf("unclosed comment");
  pos_ = x + kRightComment.size();
  RightDelim rd = atRightDelim();
  // Only a trim marker may stand between the end of the comment and "}}".
  if (!rd.delim) return errorf("comment ends before closing delimiter");
  if (rd.trim) pos_ += kTrimMarkerLen;
  pos_ += kRightDelim.size();
  if (rd.trim) pos_ += leftTrimLength(input_.substr(pos_));
  ignore();
  return State::Text;
}

Lexer::State Lexer::lexRightDelim() {
  bool trim = hasRightTrimMarker(input_.substr(pos_));
  if (trim) {
    pos_ += kTrimMarkerLen;
    ignore();
  }
  pos_ += kRightDelim.size();
  emit(ItemType::RightDelim);
  if (trim) {
    // The following text loses its leading white space here, before lexText() sees it.
    pos_ += leftTrimLength(input_.substr(pos_));
    ignore();
  }
  return State::Text;
}

Lexer::State Lexer::lexInsideAction() {
  // Must come before any rune is read: the marker in " -}}" would otherwise be taken for a space
  // and a sign, and "}}" for two Char items.
  RightDelim rd = atRightDelim();
  if (rd.delim) {
    if (parenDepth_ == 0) return State::RightDelim;
    return errorf("unclosed left paren");
  }
  char32_t r = nextRune();
  if (r == kEof) return errorf("unclosed action");
  if (isSpace(r)) {
    backup();
    return State::Space;
  }
  switch (r) {
    case '=':
      emit(ItemType::Assign);
      return State::InsideAction;
    case ':':
      if (nextRune() != '=') return errorf("expected :=");
      emit(ItemType::Declare);
      return State::InsideAction;
    case '|':
      emit(ItemType::Pipe);
      return State::InsideAction;
    case '"':
      return State::Quote;
    case '`':
      return State::RawQuote;
    case '$':
      return State::Variable;
    case '\'':
      return State::Char;
    case '.':
      if (pos_ < input_.size()) {
        // A digit after the dot means a number, so ".5" is one and ".x" is a field. For a number
        // the dot is given back, as scanNumber() reads it itself.
        char c = input_[pos_];
        if (c < '0' || c > '9') return State::Field;
      }
      backup();
      return State::Number;
    case '(':
      emit(ItemType::LeftParen);
      ++parenDepth_;
      return State::InsideAction;
    case ')':
      emit(ItemType::RightParen);
      --parenDepth_;
      // The paren item is already queued, so the caller receives it before the error.
      if (parenDepth_ < 0) return errorf("unexpected right paren " + unicodeForm(r));
      return State::InsideAction;
    default:
      break;
  }
  if (r == '+' || r == '-' || (r >= '0' && r <= '9')) {
    backup();
    return State::Number;
  }
  if (isAlphaNumeric(r)) {
    backup();
    return State::Identifier;
  }
  // Lets single characters such as the comma in "$i, $x" through as Char items.
  if (r < 0x80 && isPrint(r)) {
    emit(ItemType::Char);
    return State::InsideAction;
  }
  return errorf("unrecognized character in action: " + unicodeForm(r));
}

Lexer::State Lexer::lexSpace() {
  int numSpaces = 0;
  while (isSpace(peekRune())) {
    nextRune();
    ++numSpaces;
  }
  // At least one space has been read, so pos_ - 1 is valid and points at the last one, which may
  // belong to a trim marker.
  std::string_view prev = input_.substr(pos_ - 1);
  if (hasRightTrimMarker(prev) && prev.substr(kTrimMarkerLen).starts_with(kRightDelim)) {
    // The loop ended by peeking at '-', leaving width_ at 1, so this returns exactly the last
    // space. With two spaces before "-}}", one is emitted and the other stays for the marker.
    backup();
    if (numSpaces == 1) return State::RightDelim;
  }
  emit(ItemType::Space);
  return State::InsideAction;
}

Lexer::State Lexer::lexIdentifier() {
  for (;;) {
    char32_t r = nextRune();
    if (isAlphaNumeric(r)) continue;
    backup();
    std::string_view word = input_.substr(start_, pos_ - start_);
    // r is still the rune that ended the word, so "ab#" reports '#'.
    if (!atTerminator()) return errorf("bad character " + unicodeForm(r));
    ItemType key = keyword(word);
    if (key != ItemType::Error) {
      emit(key);
    } else if (word[0] == '.') {
      emit(ItemType::Field);
    } else if (word == "true" || word == "false") {
      emit(ItemType::Bool);
    } else {
      emit(ItemType::Identifier);
    }
    return State::InsideAction;
  }
}

Lexer::State Lexer::lexFieldOrVariable(ItemType type) {
  if (atTerminator()) {
    emit(type == ItemType::Variable ? ItemType::Variable : ItemType::Dot);
    return State::InsideAction;
  }
  char32_t r = 0;
  for (;;) {
    r = nextRune();
    if (!isAlphaNumeric(r)) {
      backup();
      break;
    }
  }
  if (!atTerminator()) return errorf("bad character " + unicodeForm(r));
  // A dot is a terminator and stays for the next token, so ".user.name" gives two Field items.
  emit(type);
  return State::InsideAction;
}

Lexer::State Lexer::lexChar() {
  for (;;) {
    char32_t r = nextRune();
    if (r == '\\') {
      char32_t e = nextRune();
      // The escaped rune is skipped unseen, so an escaped quote does not end the constant. A
      // backslash cannot hide a newline or end of input.
      if (e != kEof && e != '\n') continue;
      return errorf("unterminated character constant");
    }
    if (r == kEof || r == '\n') return errorf("unterminated character constant");
    if (r == '\'') break;
  }
  emit(ItemType::CharConstant);
  return State::InsideAction;
}

bool Lexer::scanNumber() {
  accept("+-");
  std::string_view digits = "0123456789_";
  if (accept("0")) {
    if (accept("xX")) {
      digits = "0123456789abcdefABCDEF_";
    } else if (accept("oO")) {
      digits = "01234567_";
    } else if (accept("bB")) {
      digits = "01_";
    }
  }
  acceptRun(digits);
  if (accept(".")) acceptRun(digits);
  // The size of the digit set tells the base: 11 characters is decimal, 23 hexadecimal, so editing
  // either string breaks these tests. Decimal takes an e exponent, as in 1e9, hexadecimal a p
  // exponent, as in 0x1.8p3.
  if (digits.size() == 11 && accept("eE")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  if (digits.size() == 23 && accept("pP")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  accept("i");
  if (isAlphaNumeric(peekRune())) {
    // Takes in the offending rune so that the message quotes it, as "3k".
    nextRune();
    return false;
  }
  return true;
}

Lexer::State Lexer::lexNumber() {
  auto bad = [this] {
    std::string msg = "bad number syntax: ";
    appendQuoted(msg, input_.substr(start_, pos_ - start_), false);
    return errorf(std::move(msg));
  };
  if (!scanNumber()) return bad();
  char32_t sign = peekRune();
  if (sign == '+' || sign == '-') {
    // "1+2i" scans as 1 and then +2i, while "1+2" is refused because the second part lacks its i.
    if (!scanNumber() || input_[pos_ - 1] != 'i') return bad();
    emit(ItemType::Complex);
  } else {
    emit(ItemType::Number);
  }
  return State::InsideAction;
}

Lexer::State Lexer::lexQuote() {
  for (;;) {
    char32_t r = nextRune();
    if (r == '\\') {
      char32_t e = nextRune();
      if (e != kEof && e != '\n') continue;
      return errorf("unterminated quoted string");
    }
    if (r == kEof || r == '\n') return errorf("unterminated quoted string");
    if (r == '"') break;
  }
  // Escapes are checked for termination but not decoded: the item keeps the source text, quotes
  // included.
  emit(ItemType::String);
  return State::InsideAction;
}

Lexer::State Lexer::lexRawQuote() {
  for (;;) {
    // Backslashes mean nothing here and newlines are allowed; only end of input fails.
    char32_t r = nextRune();
    if (r == kEof) return errorf("unterminated raw quoted string");
    if (r == '`') break;
  }
  emit(ItemType::RawString);
  return State::InsideAction;
}

}  // namespace tmpl::detail
