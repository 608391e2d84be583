/*
 * Splits script text into tokens with a stack of states, as strings can hold code and code can
 * hold strings. tokenize asks the matcher of the top state what starts at the current byte,
 * records the token, advances the position, and then pushes or pops as the match says. The
 * matchers look only at the text and an index and keep no state. In "a$(b)c" the "$(" pushes Root,
 * and the ")" returns to String for the rest.
 */
#include "lexer.h"

#include <fmt/format.h>

#include <vector>

#include "text/quoting.h"
#include "text/utf8.h"

namespace tesk::lex {
namespace {

enum class State : uint8_t { Root, String, LongIdent, SingleString };

bool isWord(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isAlpha_(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// `[-]*[a-zA-Z_][\w-]*` at s[i]; returns the match length or 0.
size_t matchLIIdent(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && s[j] == '-') ++j;
  // Dashes must lead to a letter or underscore: "--a-b" matches 5 bytes, while "-" and "-1" match
  // none.
  if (j >= s.size() || !isAlpha_(static_cast<unsigned char>(s[j]))) return 0;
  ++j;
  while (j < s.size() && (isWord(static_cast<unsigned char>(s[j])) || s[j] == '-')) ++j;
  return j - i;
}

// The rule of a state that matched at a position: the token's length in
// bytes (0 when no rule matched), its kind, and what it does to the stack.
struct Match {
  // Push enters pushed, and Pop returns to the state below.
  enum class Action : uint8_t { None, Push, Pop };
  size_t length = 0;
  Tok kind = Tok::Eof;
  Action action = Action::None;
  State pushed = State::Root;  // for Push
};

Match token(size_t length, Tok kind) { return {length, kind}; }
Match push(size_t length, Tok kind, State state) { return {length, kind, Match::Action::Push, state}; }
Match pop(size_t length, Tok kind) { return {length, kind, Match::Action::Pop}; }

// How many bytes from s[from] on satisfy pred.
template <typename Pred>
size_t spanOf(std::string_view s, size_t from, Pred pred) {
  size_t j = from;
  while (j < s.size() && pred(static_cast<unsigned char>(s[j]))) ++j;
  return j - from;
}

// Code: white space, comments, numbers, names, punctuation; quotes and
// parentheses open the nested states.
Match matchRoot(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t')
    return token(1 + spanOf(s, i + 1, [](unsigned char d) { return d == ' ' || d == '\t'; }),
                 Tok::Whitespace);
  if (c == '#') {
    // The comment and the white space after it, line breaks included.
    size_t n = 1 + spanOf(s, i + 1, [](unsigned char d) { return d != '\n'; });
    // The white space includes line breaks, so the break that ends a comment yields no NL token.
    n += spanOf(s, i + n, isSpace);
    return token(n, Tok::Comment);
  }
  if (c == '"') return push(1, Tok::StringStart, State::String);
  if (c == '\'') return push(1, Tok::SingleStringStart, State::SingleString);
  // Tested before names, which may also start with a dash: "-5" is an Int and "-a" an Ident.
  // Digits end the token, so "5a" gives the Int 5 and then the Ident a.
  if (isDigit(c) || (c == '-' && i + 1 < s.size() && isDigit(static_cast<unsigned char>(s[i + 1]))))
    return token(1 + spanOf(s, i + 1, isDigit), Tok::Int);
  switch (c) {
    case '$':
      return token(1, Tok::Dollar);
    case '@':
      return token(1, Tok::At);
    case ':':
      return token(1, Tok::Colon);
    case '.':
      return token(1, Tok::Dot);
    case '(':
      // Pushing Root on top of Root counts the nesting, so that each closing parenthesis returns
      // to whatever was open around its partner.
      return push(1, Tok::LP, State::Root);
    case ')':
      return pop(1, Tok::RP);
    case '[':
      return token(1, Tok::LS);
    case ']':
      return token(1, Tok::RS);
    case '{':
      return token(1, Tok::LC);
    case '}':
      return token(1, Tok::RC);
    case '|':
      return token(1, Tok::Pipe);
    case '=':
      return token(1, Tok::EQ);
    case ';':
    case '\n':
      // A run of separators is one.
      return token(1 + spanOf(s, i + 1,
                              [](unsigned char d) { return d == ';' || d == ' ' || d == '\n' || d == '\t'; }),
                   Tok::NL);
    default:
      break;
  }
  const auto identChar = [](unsigned char d) { return isWord(d) || d == '-' || d == '!' || d == '?'; };
  if (isAlpha_(c) || c == '-' || c == '!' || c == '?')
    return token(1 + spanOf(s, i + 1, identChar), Tok::Ident);
  // Length 0 makes tokenize report invalid input.
  return {};
}

// Inside "...": escapes, $name, ${...} and $(...), and runs of plain text.
Match matchString(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == '\\') {
    // A backslash needs a character to escape, so one at the end of the text or before a line
    // break is an error.
    if (i + 1 >= s.size() || s[i + 1] == '\n') return {};
    // The backslash and the whole character after it.
    const size_t n = 1 + text::utf8::leadLength(static_cast<unsigned char>(s[i + 1]));
    // Cut to the text that is left, in case it ends inside a multi-byte character. For a two-byte
    // character the token has 3 bytes.
    return token(std::min(n, s.size() - i), Tok::Escaped);
  }
  if (c == '"') return pop(1, Tok::StringEnd);
  if (c == '$') {
    // A dollar sign must start one of three forms. Anything else, such as "$5", is an error, so a
    // literal dollar sign has to be escaped.
    if (const size_t m = matchLIIdent(s, i + 1); m > 0) return token(1 + m, Tok::IdentRef);
    if (i + 1 < s.size() && s[i + 1] == '{') return push(2, Tok::LongIdentRef, State::LongIdent);
    if (i + 1 < s.size() && s[i + 1] == '(') return push(2, Tok::StartSubExpr, State::Root);
    return {};
  }
  // The first byte is already known to be plain, so the token has at least one byte.
  return token(1 + spanOf(s, i + 1, [](unsigned char d) { return d != '$' && d != '"' && d != '\\'; }),
               Tok::Char);
}

// Inside ${...}: names, dots, and (...) for a computed part.
Match matchLongIdent(std::string_view s, size_t i) {
  // White space matches nothing here and is therefore an error inside the braces.
  if (const size_t n = matchLIIdent(s, i); n > 0) return token(n, Tok::LIIdent);
  switch (s[i]) {
    case '.':
      return token(1, Tok::LIDot);
    case '(':
      return push(1, Tok::LILp, State::Root);
    case '}':
      return pop(1, Tok::LIEnd);
    default:
      return {};
  }
}

// Inside '...': everything up to the closing quote, as it is written.
Match matchSingleString(std::string_view s, size_t i) {
  if (s[i] == '\'') return pop(1, Tok::SingleStringEnd);
  // A backslash has no special meaning here, so a single-quoted string cannot contain a single
  // quote.
  return token(1 + spanOf(s, i + 1, [](unsigned char d) { return d != '\''; }), Tok::SingleChar);
}

Match matchAt(State state, std::string_view s, size_t i) {
  switch (state) {
    case State::Root:
      return matchRoot(s, i);
    case State::String:
      return matchString(s, i);
    case State::LongIdent:
      return matchLongIdent(s, i);
    case State::SingleString:
      return matchSingleString(s, i);
  }
  return {};
}

// The text no rule matched, cut to 16 characters for the message.
std::string shownRest(std::string_view rest) {
  size_t bytes = 0;
  int chars = 0;
  while (bytes < rest.size() && chars < 16) {
    // The lead byte gives the length of the whole character, so the cut does not split one. The
    // sum can pass the end when the last character is incomplete, hence the min below.
    bytes += text::utf8::leadLength(static_cast<unsigned char>(rest[bytes]));
    ++chars;
  }
  std::string shown(rest.substr(0, std::min(bytes, rest.size())));
  if (bytes < rest.size()) shown += "...";
  return shown;
}

// Counts characters by skipping UTF-8 continuation bytes, which have the form 10xxxxxx. A two-byte
// character counts once.
uint32_t countChars(std::string_view t) {
  uint32_t k = 0;
  for (char ch : t)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++k;
  return k;
}

// Moves pos past a token's text.
void advance(Pos& pos, std::string_view text) {
  pos.offset += static_cast<uint32_t>(text.size());
  const size_t lastNl = text.rfind('\n');
  if (lastNl == std::string_view::npos) {
    pos.column += countChars(text);
    return;
  }
  for (char ch : text)
    if (ch == '\n') ++pos.line;
  // The substring starts with the line break itself, which supplies the 1 of a column counted from
  // 1: after "a\nbc" the column is 3.
  pos.column = countChars(text.substr(lastNl));
}

}  // namespace

// Indexed by the value of Tok, so the table must follow the order of that enum.
std::string expectName(Tok t) {
  static constexpr const char* kNames[] = {"whitespace",   "comment",
                                           "stringstart",  "singlestringstart",
                                           "int",          "dollar",
                                           "at",           "colon",
                                           "dot",          "lp",
                                           "rp",           "ls",
                                           "rs",           "lc",
                                           "rc",           "nl",
                                           "pipe",         "eq",
                                           "ident",        "escaped",
                                           "stringend",    "identref",
                                           "longidentref", "startsubexpr",
                                           "char",         "liident",
                                           "lidot",        "lilp",
                                           "liend",        "singlestringend",
                                           "singlechar",   "EOF"};
  return fmt::format("<{}>", kNames[static_cast<size_t>(t)]);
}

std::string posPrefix(std::string_view source, Pos pos) {
  std::string out;
  if (!source.empty()) {
    out += source;
    out += ':';
  }
  if (pos.line != 0 || pos.column != 0) out += fmt::format("{}:{}:", pos.line, pos.column);
  if (!out.empty()) out += ' ';
  return out;
}

std::string quote(std::string_view s) { return text::quoted(s, text::QuoteStyle::Message); }

Result<std::vector<Token>> tokenize(std::string_view source, std::string_view s) {
  std::vector<Token> out;
  out.reserve(s.size() / 3 + 2);
  std::vector<State> stack{State::Root};
  Pos pos{0, 1, 1};
  // Captures pos by reference, so a message carries the position reached when it is made.
  auto fail = [&](std::string msg) { return std::unexpected(Error::plain(posPrefix(source, pos) + msg)); };

  for (size_t i = 0; i < s.size();) {
    const Match m = matchAt(stack.back(), s, i);
    // Has to stop here, since a match of length 0 would not move i and the loop would not end.
    if (m.length == 0) return fail("invalid input text " + quote(shownRest(s.substr(i))));
    // The bottom state is Root, whose one popping token is the closing parenthesis, so the message
    // can name it. Popping would leave the stack empty for the next round.
    if (m.action == Match::Action::Pop && stack.size() == 1) return fail("unexpected token \")\"");

    const std::string_view text = s.substr(i, m.length);
    // Recorded before advance, so that pos is the token's start. White space and comments are
    // dropped but still move the position.
    if (m.kind != Tok::Whitespace && m.kind != Tok::Comment) out.push_back(Token{m.kind, text, pos});
    advance(pos, text);
    i += m.length;

    if (m.action == Match::Action::Push) stack.push_back(m.pushed);
    if (m.action == Match::Action::Pop) stack.pop_back();
  }
  // Added even when a string or parenthesis is still open; that is not an error here.
  out.push_back(Token{Tok::Eof, {}, pos});
  return out;
}

}  // namespace tesk::lex
