/*
 * Lays out block YAML as the caller walks its data, appending straight to the caller's string. A
 * string first goes through analyze(), which reads it with charAt() and rules out styles; string()
 * then picks one that is left and calls its writer. Lines start through writeIndent() and markers
 * go through writeIndicator(), and both decide on breaks and spaces from the shared column_,
 * whitespace_ and indention_. Each begin call pushes an indentation that its end call pops, so the
 * calls must nest.
 */
#include "yaml/emitter.h"

#include <cstddef>

#include "yaml/resolve.h"

namespace processors::yaml {

namespace {

// One character of a string: its bytes and code point. A byte that does
// not start valid UTF-8 stands for itself.
struct Char {
  std::size_t width;
  char32_t code;
};

// Joins the low bits of the lead byte with six bits from each continuation byte: C3 A9 gives 3,
// then 3 * 64 + 0x29 = 0xE9, with width 2.
Char charAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t w = 1;
  char32_t code = c;
  if (c >= 0xf0 && c <= 0xf4) {
    w = 4;
    code = c & 0x07;
  } else if (c >= 0xe0) {
    w = 3;
    code = c & 0x0f;
  } else if (c >= 0xc2 && c < 0xe0) {
    w = 2;
    code = c & 0x1f;
  }
  if (w > 1) {
    // A sequence cut short, by the end of the text here or by a byte that continues nothing below,
    // yields its first byte alone, so the caller's loop resumes at the very next byte.
    if (i + w > s.size()) return {1, c};
    for (std::size_t k = 1; k < w; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xc0) != 0x80) return {1, c};
      code = (code << 6) | (b & 0x3f);
    }
  }
  return {w, code};
}

bool isBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isBlank(char32_t c) { return c == ' ' || c == '\t'; }

// Characters that may appear unescaped. Everything from U+10000 up is
// written as it is, like the rest of non-ASCII.
bool isPrintable(char32_t c) {
  if (c == '\n') return true;
  // Tab and carriage return fail here too, so a string holding either ends up double quoted.
  if (c < 0x20 || c == 0x7f) return false;
  if (c < 0x80) return true;
  if (c < 0xa0) return false;
  if (c >= 0xd800 && c < 0xe000) return false;
  if (c == 0xfeff || c == 0xfffe || c == 0xffff) return false;
  return c <= 0x10ffff;
}

// What the characters of a string allow (which styles can hold it).
struct Analysis {
  bool multiline = false;
  bool plainAllowed = true;
  bool singleQuotedAllowed = true;
  bool blockAllowed = true;
};

Analysis analyze(std::string_view s) {
  Analysis a;
  // Plain stays allowed for an empty string; plainReadsBackAsString() then decides in string()
  // between plain and double quotes.
  if (s.empty()) {
    a.blockAllowed = false;
    return a;
  }
  // At the start of a line a reader could take these for document markers, so such a string is
  // never written plain.
  bool indicators = s.starts_with("---") || s.starts_with("...");
  bool lineBreaks = false, special = false;
  bool leadingSpace = false, leadingBreak = false, trailingSpace = false, trailingBreak = false;
  bool breakSpace = false, spaceBreak = false, previousSpace = false, previousBreak = false;
  bool precededByWhitespace = true;
  const auto blankOrEndAt = [&](std::size_t i) {
    if (i >= s.size()) return true;
    const char32_t c = charAt(s, i).code;
    return isBlank(c) || isBreak(c);
  };
  for (std::size_t i = 0; i < s.size();) {
    const Char ch = charAt(s, i);
    const char32_t c = ch.code;
    const bool first = i == 0;
    const bool last = i + ch.width == s.size();
    const bool followedByWhitespace = blankOrEndAt(i + ch.width);
    if (first) {
      switch (c) {
        case '#':
        case ',':
        case '[':
        case ']':
        case '{':
        case '}':
        case '&':
        case '*':
        case '!':
        case '|':
        case '>':
        case '\'':
        case '"':
        case '%':
        case '@':
        case '`':
          indicators = true;
          break;
        case '?':
        case ':':
        case '-':
          if (followedByWhitespace) indicators = true;
          break;
        default:
          break;
      }
    } else if ((c == ':' && followedByWhitespace) || (c == '#' && precededByWhitespace)) {
      // A reader would take ": " for the end of a key and " #" for the start of a comment. So "a:
      // b", "a:" and "a #b" lose the plain style, while "a:b" and "a#b" keep it.
      indicators = true;
    }
    if (!isPrintable(c)) special = true;
    if (isBreak(c)) lineBreaks = true;
    if (c == ' ') {
      leadingSpace = leadingSpace || first;
      trailingSpace = trailingSpace || last;
      breakSpace = breakSpace || previousBreak;
      previousSpace = true;
      previousBreak = false;
    } else if (isBreak(c)) {
      leadingBreak = leadingBreak || first;
      trailingBreak = trailingBreak || last;
      spaceBreak = spaceBreak || previousSpace;
      previousSpace = false;
      previousBreak = true;
    } else {
      previousSpace = previousBreak = false;
    }
    precededByWhitespace = isBlank(c) || isBreak(c);
    i += ch.width;
  }
  a.multiline = lineBreaks;
  if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) a.plainAllowed = false;
  if (trailingSpace) a.blockAllowed = false;
  // A space after a line break, as in "a\n b", still fits a literal block, which keeps the spaces
  // beyond its indentation.
  if (breakSpace) a.plainAllowed = a.singleQuotedAllowed = false;
  // A space before a line break, as in "a \nb", or an unprintable character leaves double quotes
  // as the only style.
  if (spaceBreak || special) a.plainAllowed = a.singleQuotedAllowed = a.blockAllowed = false;
  if (lineBreaks || indicators) a.plainAllowed = false;
  return a;
}

}  // namespace

namespace {
constexpr int kIndent = 4;
// Longer keys (or keys with line breaks) are written as "? key".
constexpr std::size_t kMaxSimpleKey = 128;
}  // namespace

void Emitter::emptyMapping() {
  writeIndicator("{", true, true, false);
  writeIndicator("}", false, false, false);
}

void Emitter::emptySequence() {
  writeIndicator("[", true, true, false);
  writeIndicator("]", false, false, false);
}

void Emitter::key(std::string_view key) {
  writeIndent();
  // The limit counts bytes, not characters. A key past it, or one with a line break, takes the "?
  // key" form, where the ":" gets a line of its own.
  if (key.size() <= kMaxSimpleKey && !analyze(key).multiline) {
    string(key, Parent::Other, true);
    writeIndicator(":", false, false, false);
  } else {
    writeIndicator("?", true, false, true);
    string(key, Parent::Other, false);
    writeIndent();
    writeIndicator(":", true, false, true);
  }
}

void Emitter::item() {
  writeIndent();
  // The last argument keeps indention_ set after the dash, so the first key or dash of a nested
  // collection continues on this line: "- a: 1" or "- - 1".
  writeIndicator("-", true, false, true);
}

void Emitter::string(std::string_view s, Parent parent, bool simpleKey) {
  const Analysis a = analyze(s);
  // The first choice is by content: a line feed asks for a literal block, and text that would not
  // read back as a string when plain asks for double quotes.
  Style style = s.find('\n') != std::string_view::npos ? Style::Literal
                : plainReadsBackAsString(s)            ? Style::Plain
                                                       : Style::DoubleQuoted;
  if (simpleKey && a.multiline) style = Style::DoubleQuoted;
  // These fallbacks run from the simplest style to the strictest, and their order matters: a
  // string barred from plain moves to single quotes, and the next line may still move it on to
  // double quotes, which can hold anything.
  if (style == Style::Plain && !a.plainAllowed) style = Style::SingleQuoted;
  if (style == Style::SingleQuoted && !a.singleQuotedAllowed) style = Style::DoubleQuoted;
  if (style == Style::Literal && (!a.blockAllowed || simpleKey)) style = Style::DoubleQuoted;
  // The deeper indentation matters only to literal(), whose lines must sit inside the enclosing
  // block; the other styles stay on one line.
  increaseIndent(true, parent);
  switch (style) {
    case Style::Plain:
      plain(s);
      break;
    case Style::SingleQuoted:
      singleQuoted(s);
      break;
    case Style::DoubleQuoted:
      doubleQuoted(s);
      break;
    case Style::Literal:
      literal(s);
      break;
  }
  popIndent();
}

void Emitter::plain(std::string_view s) {
  // This is the space after "key:" or "-", which leave whitespace_ false. At the start of the
  // output none is added.
  if (!s.empty() && !whitespace_) put(' ');
  write(s);
  whitespace_ = false;
  indention_ = false;
}

void Emitter::singleQuoted(std::string_view s) {
  writeIndicator("'", true, false, false);
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'') {
      // Each slice ends with the quote just found and put() doubles it, so it's becomes 'it''s'.
      write(s.substr(start, i + 1 - start));
      put('\'');
      start = i + 1;
    }
  }
  write(s.substr(start));
  writeIndicator("'", false, false, false);
}

void Emitter::doubleQuoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  writeIndicator("\"", true, false, false);
  for (std::size_t i = 0; i < s.size();) {
    const Char ch = charAt(s, i);
    const char32_t c = ch.code;
    // A single byte from 0x80 up is not valid UTF-8 and would corrupt the output if copied, so it
    // is escaped by its value, even where the code point of that value is printable.
    const bool escape =
        !isPrintable(c) || isBreak(c) || c == '"' || c == '\\' || (ch.width == 1 && c >= 0x80);
    if (!escape) {
      write(s.substr(i, ch.width));
      i += ch.width;
      continue;
    }
    i += ch.width;
    put('\\');
    switch (c) {
      case 0x00:
        put('0');
        break;
      case 0x07:
        put('a');
        break;
      case 0x08:
        put('b');
        break;
      case 0x09:
        put('t');
        break;
      case 0x0a:
        put('n');
        break;
      case 0x0b:
        put('v');
        break;
      case 0x0c:
        put('f');
        break;
      case 0x0d:
        put('r');
        break;
      case 0x1b:
        put('e');
        break;
      case 0x22:
        put('"');
        break;
      case 0x5c:
        put('\\');
        break;
      case 0x85:
        put('N');
        break;
      // Reached only by a lone A0 byte: a properly encoded U+00A0 counts as printable and is
      // copied as it is.
      case 0xa0:
        put('_');
        break;
      case 0x2028:
        put('L');
        break;
      case 0x2029:
        put('P');
        break;
      default: {
        int digits = 8;
        if (c <= 0xff) {
          put('x');
          digits = 2;
        } else if (c <= 0xffff) {
          put('u');
          digits = 4;
        } else {
          put('U');
        }
        for (int k = (digits - 1) * 4; k >= 0; k -= 4) put(kHex[(c >> k) & 0xf]);
      }
    }
  }
  writeIndicator("\"", false, false, false);
}

// Needs a non-empty string, as it reads the first and last characters at once; string() picks this
// style only when a line feed was found.
void Emitter::literal(std::string_view s) {
  writeIndicator("|", true, false, false);
  // Hints: an explicit indentation when the text starts with a space or
  // a line break, and how trailing line breaks are kept. The indentation
  // is counted from the enclosing block's, which is where a reader
  // measures it from.
  const char32_t first = charAt(s, 0).code;
  if (first == ' ' || isBreak(first)) {
    // string() has just pushed the enclosing indentation, so the back of indents_ is the base. The
    // difference is 2 or 4, always one digit: a list item at 0 has its text at 2 and gets "|2".
    const long base = indents_.back() < 0 ? 0 : indents_.back();
    const char hint[2] = {static_cast<char>('0' + (indent_ - base)), '\0'};
    writeIndicator(std::string_view(hint, 1), false, false, false);
  }
  std::size_t lastStart = s.size() - 1;
  while (lastStart > 0 && (static_cast<unsigned char>(s[lastStart]) & 0xc0) == 0x80) --lastStart;
  // The end of the text picks the hint: "a\nb" gets "|-", "a\n" gets a bare "|", and "a\n\n" or a
  // lone "\n" gets "|+".
  if (!isBreak(charAt(s, lastStart).code)) {
    writeIndicator("-", false, false, false);
  } else if (lastStart == 0) {
    writeIndicator("+", false, false, false);
  } else {
    std::size_t before = lastStart - 1;
    while (before > 0 && (static_cast<unsigned char>(s[before]) & 0xc0) == 0x80) --before;
    if (isBreak(charAt(s, before).code)) writeIndicator("+", false, false, false);
  }
  putBreak();
  whitespace_ = true;
  bool breaks = true;
  for (std::size_t i = 0; i < s.size();) {
    const Char ch = charAt(s, i);
    if (isBreak(ch.code)) {
      if (ch.code == '\n') {
        putBreak();
      } else {
        // Only U+2028 and U+2029 arrive here, since the other breaks are unprintable and rule out
        // a block. They are copied as they are but still start a new line for the model.
        out_.append(s.substr(i, ch.width));
        column_ = 0;
        indention_ = true;
      }
      breaks = true;
    } else {
      // Indenting waits for the first character of a line, so blank lines carry no trailing
      // spaces.
      if (breaks) writeIndent();
      write(s.substr(i, ch.width));
      indention_ = false;
      breaks = false;
    }
    i += ch.width;
  }
}

// endDocument() also lands here with indent_ at -1, taken as 0: it ends the last line, unless a
// literal block has already left the output at column 0.
void Emitter::writeIndent() {
  const long indent = indent_ < 0 ? 0 : indent_;
  // No break is written while the line holds only indentation and markers such as "-" and the
  // column is still short of the target; spaces then fill the gap. After "-" at column 1 with
  // indent 2, one space is added.
  if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) putBreak();
  if (column_ < indent) {
    out_.append(static_cast<std::size_t>(indent - column_), ' ');
    column_ = indent;
  }
  whitespace_ = true;
  indention_ = true;
}

void Emitter::writeIndicator(std::string_view indicator, bool needWhitespace, bool isWhitespace,
                             bool isIndention) {
  if (needWhitespace && !whitespace_) put(' ');
  write(indicator);
  whitespace_ = isWhitespace;
  indention_ = indention_ && isIndention;
}

void Emitter::increaseIndent(bool flow, Parent parent) {
  indents_.push_back(indent_);
  // At the root a block collection starts at column 0, while a scalar gets a full step so that
  // literal text is indented.
  if (indent_ < 0) {
    indent_ = flow ? kIndent : 0;
  } else if (parent == Parent::SequenceItem) {
    // Two is the width of "- ", which lines up later keys of an item with its first.
    indent_ += 2;
  } else {
    // Rounds up to the next multiple of four: 0 goes to 4, 2 to 4, and 6 to 8.
    indent_ = kIndent * ((indent_ + kIndent) / kIndent);
  }
}

}  // namespace processors::yaml
