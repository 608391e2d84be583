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
  if (j >= s.size() || !isAlpha_(static_cast<unsigned char>(s[j]))) return 0;
  ++j;
  while (j < s.size() && (isWord(static_cast<unsigned char>(s[j])) || s[j] == '-')) ++j;
  return j - i;
}

}  // namespace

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
  size_t i = 0;

  auto fail = [&](std::string msg) { return std::unexpected(Error::plain(posPrefix(source, pos) + msg)); };

  while (i < s.size()) {
    State st = stack.back();
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    Tok kind = Tok::Eof;
    enum { None, Push, Pop } action = None;
    State pushState = State::Root;

    switch (st) {
      case State::Root:
        if (c == ' ' || c == '\t') {
          n = 1;
          while (i + n < s.size() && (s[i + n] == ' ' || s[i + n] == '\t')) ++n;
          kind = Tok::Whitespace;
        } else if (c == '#') {
          n = 1;
          while (i + n < s.size() && s[i + n] != '\n') ++n;
          while (i + n < s.size() && isSpace(static_cast<unsigned char>(s[i + n]))) ++n;
          kind = Tok::Comment;
        } else if (c == '"') {
          n = 1, kind = Tok::StringStart, action = Push, pushState = State::String;
        } else if (c == '\'') {
          n = 1, kind = Tok::SingleStringStart, action = Push, pushState = State::SingleString;
        } else if (isDigit(c) ||
                   (c == '-' && i + 1 < s.size() && isDigit(static_cast<unsigned char>(s[i + 1])))) {
          n = 1;
          while (i + n < s.size() && isDigit(static_cast<unsigned char>(s[i + n]))) ++n;
          kind = Tok::Int;
        } else if (c == '$') {
          n = 1, kind = Tok::Dollar;
        } else if (c == '@') {
          n = 1, kind = Tok::At;
        } else if (c == ':') {
          n = 1, kind = Tok::Colon;
        } else if (c == '.') {
          n = 1, kind = Tok::Dot;
        } else if (c == '(') {
          n = 1, kind = Tok::LP, action = Push, pushState = State::Root;
        } else if (c == ')') {
          n = 1, kind = Tok::RP, action = Pop;
        } else if (c == '[') {
          n = 1, kind = Tok::LS;
        } else if (c == ']') {
          n = 1, kind = Tok::RS;
        } else if (c == '{') {
          n = 1, kind = Tok::LC;
        } else if (c == '}') {
          n = 1, kind = Tok::RC;
        } else if (c == ';' || c == '\n') {
          n = 1;
          while (i + n < s.size() &&
                 (s[i + n] == ';' || s[i + n] == ' ' || s[i + n] == '\n' || s[i + n] == '\t'))
            ++n;
          kind = Tok::NL;
        } else if (c == '|') {
          n = 1, kind = Tok::Pipe;
        } else if (c == '=') {
          n = 1, kind = Tok::EQ;
        } else if (isAlpha_(c) || c == '-' || c == '!' || c == '?') {
          n = 1;
          while (i + n < s.size()) {
            auto d = static_cast<unsigned char>(s[i + n]);
            if (!(isWord(d) || d == '-' || d == '!' || d == '?')) break;
            ++n;
          }
          kind = Tok::Ident;
        }
        break;
      case State::String:
        if (c == '\\' && i + 1 < s.size() && s[i + 1] != '\n') {
          n = 1 + text::utf8::leadLength(static_cast<unsigned char>(s[i + 1]));
          if (i + n > s.size()) n = s.size() - i;
          kind = Tok::Escaped;
        } else if (c == '"') {
          n = 1, kind = Tok::StringEnd, action = Pop;
        } else if (c == '$') {
          size_t m = matchLIIdent(s, i + 1);
          if (m > 0) {
            n = 1 + m, kind = Tok::IdentRef;
          } else if (i + 1 < s.size() && s[i + 1] == '{') {
            n = 2, kind = Tok::LongIdentRef, action = Push, pushState = State::LongIdent;
          } else if (i + 1 < s.size() && s[i + 1] == '(') {
            n = 2, kind = Tok::StartSubExpr, action = Push, pushState = State::Root;
          }
        } else if (c != '\\') {
          n = 1;
          while (i + n < s.size() && s[i + n] != '$' && s[i + n] != '"' && s[i + n] != '\\') ++n;
          kind = Tok::Char;
        }
        break;
      case State::LongIdent:
        if ((n = matchLIIdent(s, i)) > 0) {
          kind = Tok::LIIdent;
        } else if (c == '.') {
          n = 1, kind = Tok::LIDot;
        } else if (c == '(') {
          n = 1, kind = Tok::LILp, action = Push, pushState = State::Root;
        } else if (c == '}') {
          n = 1, kind = Tok::LIEnd, action = Pop;
        }
        break;
      case State::SingleString:
        if (c == '\'') {
          n = 1, kind = Tok::SingleStringEnd, action = Pop;
        } else {
          n = 1;
          while (i + n < s.size() && s[i + n] != '\'') ++n;
          kind = Tok::SingleChar;
        }
        break;
    }

    if (n == 0) {
      // Cut the rest to 16 characters for the message.
      std::string_view rest = s.substr(i);
      size_t bytes = 0;
      int chars = 0;
      while (bytes < rest.size() && chars < 16) {
        bytes += text::utf8::leadLength(static_cast<unsigned char>(rest[bytes]));
        ++chars;
      }
      std::string shown(rest.substr(0, std::min(bytes, rest.size())));
      if (bytes < rest.size()) shown += "...";
      return fail("invalid input text " + quote(shown));
    }
    if (action == Pop && stack.size() == 1) return fail("unexpected token \")\"");

    std::string_view text = s.substr(i, n);
    if (kind != Tok::Whitespace && kind != Tok::Comment) out.push_back(Token{kind, text, pos});

    // Advance the position past the token.
    size_t lastNl = text.rfind('\n');
    pos.offset += static_cast<uint32_t>(n);
    auto countChars = [](std::string_view t) {
      uint32_t k = 0;
      for (char ch : t)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++k;
      return k;
    };
    if (lastNl == std::string_view::npos) {
      pos.column += countChars(text);
    } else {
      uint32_t lines = 0;
      for (char ch : text)
        if (ch == '\n') ++lines;
      pos.line += lines;
      pos.column = countChars(text.substr(lastNl));
    }
    i += n;

    if (action == Push) stack.push_back(pushState);
    if (action == Pop) stack.pop_back();
  }
  out.push_back(Token{Tok::Eof, {}, pos});
  return out;
}

}  // namespace tesk::lex
