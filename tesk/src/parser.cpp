// Recursive-descent parser over the token list of lexer.cpp.
//
// Each rule returns Match, NoMatch (nothing consumed that matters) or Err.
// Choice points (alternatives, options and repetitions) follow one rule: an
// attempt that fails after consuming at most one token beyond the choice
// point is given back and the next possibility is tried; one that consumed
// more fails the whole parse with its own error. Given-back errors are
// remembered, and when tokens are left over after a complete script the
// remembered error that reached furthest into the input is reported instead
// of a bare "unexpected token", because it usually names what went wrong.
//
// A sequence whose first element matched reports a later element that does
// not match as "unexpected token %q (expected <description>)".

#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "lexer.h"
#include "tesk/ast.h"

namespace tesk {
namespace {

using lex::Tok;
using lex::Token;

enum class R : uint8_t { Match, NoMatch, Err };

struct PErr {
  size_t tok = 0;    // index of the token the error is about; SIZE_MAX for no position
  std::string text;  // full message
};

// The rules share one cursor, index_, and report through cur_, which is meaningful only straight
// after a rule returned Err. A rule steps over a token only after checking its kind, and none
// steps over Eof, so peek() needs no bounds check as long as the token list ends with Eof. An out
// parameter may be half filled unless the rule returned Match.
class Parser {
 public:
  Parser(std::string_view source, const std::vector<Token>& toks, int maxDepth)
      : src_(source), toks_(toks), maxDepth_(maxDepth) {}

  Result<std::shared_ptr<const ast::Script>> run() {
    auto script = std::make_shared<ast::Script>();
    skipNLs();
    size_t start = index_;
    auto st = std::make_unique<ast::Statements>();
    // NoMatch is no error here: for an empty text the script's statements stay null and the Eof
    // test below is satisfied.
    R r = statements(*st);
    if (r == R::Match) {
      script->statements = std::move(st);
      skipNLs();
    } else if (r == R::Err) {
      if (mustPropagate(start)) return std::unexpected(Error::plain(cur_.text));
    }
    if (peek().kind != Tok::Eof) {
      // For `a |` the pipe is left over at index 1 while the remembered error sits at the Eof
      // token, index 2, so the message says that <EOF> stands where AstCmd was expected. An error
      // at or before the leftover token is ignored in favour of the plain message.
      if (deepest_ && deepest_->tok != SIZE_MAX && deepest_->tok > index_) {
        return std::unexpected(Error::plain(deepest_->text));
      }
      return std::unexpected(Error::plain(lex::posPrefix(src_, peek().pos) +
                                          fmt::format("unexpected token {}", lex::quote(peek().text))));
    }
    return script;
  }

 private:
  const Token& peek() const { return toks_[index_]; }
  bool at(Tok k) const { return toks_[index_].kind == k; }

  void skipNLs() {
    while (at(Tok::NL)) ++index_;
  }

  // Fills cur_ for the current token without moving index_, so the caller can still measure how
  // far the attempt got. The result is Err so that a rule can return the call directly.
  R unexpected(std::string_view expected) {
    const Token& tok = peek();
    std::string shown = tok.kind == Tok::Eof ? "<EOF>" : std::string(tok.text);
    cur_.tok = index_;
    cur_.text = lex::posPrefix(src_, tok.pos) + fmt::format("unexpected token {}", lex::quote(shown));
    if (!expected.empty()) cur_.text += fmt::format(" (expected {})", expected);
    return R::Err;
  }

  // Sets fatal_, which nothing clears, so mustPropagate and Disj::attempt stop giving attempts
  // back and the error reaches run() from any depth. The text is used as passed; a caller that
  // wants a position must put it in.
  R fatal(std::string text) {
    cur_.tok = index_;
    cur_.text = std::move(text);
    fatal_ = true;
    return R::Err;
  }

  void record(const PErr& e) {
    // With >= the later of two errors at the same token replaces the earlier one.
    if (!deepest_ || e.tok >= deepest_->tok) deepest_ = e;
  }

  // After an attempt at a choice point failed: true when the failure must
  // end the parse; otherwise the attempt is given back.
  bool mustPropagate(size_t start) {
    // With start 4, a failure that stopped at index 5 is recorded and index_ returns to 4; one
    // that stopped at 6 ends the parse. An outer choice point began no later than the inner one,
    // so it counts at least as many tokens and passes the same error on. start must not lie beyond
    // index_, because the difference is unsigned.
    if (fatal_ || index_ - start > 1) return true;
    record(cur_);
    index_ = start;
    return false;
  }

  // Runs alternatives in order; the first match wins.
  class Disj {
   public:
    // Remembers the position at construction, so it has to be created before the first alternative
    // consumes anything.
    Disj(Parser& p) : parser_(p), start_(p.index_) {}
    // True when the outcome is decided (match or a failure that must end
    // the parse); the outcome is then in r.
    bool attempt(R got, R& r) {
      if (got == R::Match) {
        r = R::Match;
        return true;
      }
      if (got == R::Err) {
        if (parser_.fatal_ || parser_.index_ - start_ > 1) {
          r = R::Err;
          return true;
        }
        parser_.record(parser_.cur_);
        // Failures that get here stopped at start_ or one token past it. The one that got further
        // becomes the result of finish(); on a tie the later alternative wins.
        if (!cand_ || parser_.index_ >= candDepth_) {
          cand_ = parser_.cur_;
          candDepth_ = parser_.index_;
        }
      }
      parser_.index_ = start_;
      return false;
    }
    // Reports the kept failure with the input rewound, so an enclosing choice point counts only
    // the tokens read before start_ and may give the failure back as well.
    R finish() {
      parser_.index_ = start_;
      if (cand_) {
        parser_.cur_ = *cand_;
        return R::Err;
      }
      return R::NoMatch;
    }

   private:
    Parser& parser_;
    size_t start_;
    std::optional<PErr> cand_;
    size_t candDepth_ = 0;
  };

  // Later element of a sequence: a NoMatch becomes an expectation error.
  R need(R r, std::string_view expected) { return r == R::NoMatch ? unexpected(expected) : r; }
  R needTok(Tok k, std::string_view expected = {}) {
    if (at(k)) {
      ++index_;
      return R::Match;
    }
    return unexpected(expected.empty() ? lex::expectName(k) : expected);
  }

  // --- rules ---

  R statements(ast::Statements& out) {
    R r = assignOrPipeline(out.first);
    if (r != R::Match) return r;
    for (;;) {
      size_t start = index_;
      if (!at(Tok::NL)) break;
      // An NL with no statement behind it is a single consumed token, so it is given back and left
      // for the caller: block() and run() both skip a trailing NL themselves.
      skipNLs();
      ast::AssignOrPipeline next;
      r = need(assignOrPipeline(next), "AstAssignOrPipeline");
      if (r == R::Match) {
        out.rest.push_back(std::move(next));
        continue;
      }
      if (mustPropagate(start)) return R::Err;
      break;
    }
    return R::Match;
  }

  // Reads one command and then, if present, either `=` with a pipeline or one or more `|` with a
  // command. When neither follows, only out.first is filled.
  R assignOrPipeline(ast::AssignOrPipeline& out) {
    R r = cmd(out.first);
    if (r != R::Match) return r;
    size_t start = index_;
    Disj d(*this);
    R got;
    // EQ astPipeline
    {
      R a = R::NoMatch;
      if (at(Tok::EQ)) {
        ++index_;
        auto p = std::make_unique<ast::Pipeline>();
        a = need(pipeline(*p), "AstPipeline");
        if (a == R::Match) out.assign = std::move(p);
      }
      if (d.attempt(a, got)) {
        if (got == R::Match) return R::Match;
        return R::Err;
      }
    }
    // ( PIPE astCmd )+
    {
      R a = R::NoMatch;
      std::vector<ast::Cmd> cmds;
      if (at(Tok::Pipe)) {
        ++index_;
        ast::Cmd c;
        a = need(cmd(c), "AstCmd");
        if (a == R::Match) {
          cmds.push_back(std::move(c));
          for (;;) {
            // Each further `| cmd` is its own choice point: a soft failure gives back just that
            // pipe, and the commands collected before it still make the alternative match.
            size_t s = index_;
            if (!at(Tok::Pipe)) break;
            ++index_;
            ast::Cmd c2;
            R b = need(cmd(c2), "AstCmd");
            if (b == R::Match) {
              cmds.push_back(std::move(c2));
              continue;
            }
            if (mustPropagate(s)) return R::Err;
            break;
          }
        }
      }
      if (d.attempt(a, got)) {
        if (got == R::Match) {
          out.pipeline = std::move(cmds);
          return R::Match;
        }
        return R::Err;
      }
    }
    // finish() has rewound to start, so a softly failed tail is recorded and its `=` or `|` left
    // unread, while the command before it still counts as a match.
    if (d.finish() == R::Err && mustPropagate(start)) return R::Err;
    return R::Match;
  }

  // The form without assignment, used after `=`, inside parentheses and in string sub-expressions.
  // One command is enough; rest then stays empty.
  R pipeline(ast::Pipeline& out) {
    R r = cmd(out.first);
    if (r != R::Match) return r;
    for (;;) {
      size_t start = index_;
      if (!at(Tok::Pipe)) break;
      ++index_;
      ast::Cmd c;
      r = need(cmd(c), "AstCmd");
      if (r == R::Match) {
        out.rest.push_back(std::move(c));
        continue;
      }
      if (mustPropagate(start)) return R::Err;
      break;
    }
    return R::Match;
  }

  // The name may be any argument form, not just an identifier. Arguments follow one another until
  // a token that cannot begin one, such as NL, Pipe, EQ, RP or RC, and that token is left for the
  // caller.
  R cmd(ast::Cmd& out) {
    out.pos = peek().pos;
    R r = argOrJustDot(out.name);
    if (r != R::Match) return r;
    for (;;) {
      size_t start = index_;
      ast::ArgOrJustDot a;
      r = argOrJustDot(a);
      if (r == R::Match) {
        out.invokeArgs.push_back(std::move(a));
        continue;
      }
      if (r == R::Err && mustPropagate(start)) return R::Err;
      index_ = start;
      break;
    }
    return R::Match;
  }

  // Every nested construct (parentheses, dot suffixes, strings with
  // sub-expressions or long references, lists, hashes, blocks) is reached
  // through here, so this one guard bounds the recursion of the whole
  // parser.
  R argOrJustDot(ast::ArgOrJustDot& out) {
    // The guard undoes its count on every way out, so depth_ measures nesting and not the number
    // of arguments. With maxDepth_ 1, `a b` passes because the name leaves before the argument
    // enters, while in `(a)` the inner name enters at depth 2 and fails.
    struct DepthGuard {
      int& d;
      explicit DepthGuard(int& x) : d(x) { ++d; }
      ~DepthGuard() { --d; }
    } guard(depth_);
    if (depth_ > maxDepth_) {
      // Has to be fatal: an ordinary error raised here has consumed nothing, so the choice points
      // above could give it back and carry on.
      return fatal(lex::posPrefix(src_, peek().pos) +
                   fmt::format("script nested too deeply (more than {} levels)", maxDepth_));
    }
    Disj d(*this);
    R got;
    {
      auto a = std::make_unique<ast::ArgDotSuffix>();
      R r = argDotSuffix(*a);
      if (d.attempt(r, got)) {
        if (got == R::Match) out.arg = std::move(a);
        return got;
      }
    }
    {
      auto j = std::make_unique<ast::JustDotSuffix>();
      R r = justDotSuffix(*j);
      if (d.attempt(r, got)) {
        if (got == R::Match) out.dot = std::move(j);
        return got;
      }
    }
    return d.finish();
  }

  // ( DOT astDotSuffix )* after a first element.
  R dotSuffixes(std::vector<ast::DotSuffix>& out) {
    // For `a.` the dot is given back and ends the suffixes; cmd() then reads it as the next
    // argument, a lone dot, through justDotSuffix.
    for (;;) {
      size_t start = index_;
      if (!at(Tok::Dot)) break;
      ++index_;
      ast::DotSuffix ds;
      R r = need(dotSuffix(ds), "AstDotSuffix");
      if (r == R::Match) {
        out.push_back(std::move(ds));
        continue;
      }
      if (mustPropagate(start)) return R::Err;
      break;
    }
    return R::Match;
  }

  R argDotSuffix(ast::ArgDotSuffix& out) {
    out.pos = peek().pos;
    R r = cmdArg(out.arg);
    if (r != R::Match) return r;
    return dotSuffixes(out.dotSuffix);
  }

  R justDotSuffix(ast::JustDotSuffix& out) {
    if (!at(Tok::Dot)) return R::NoMatch;
    out.pos = peek().pos;
    ++index_;
    // Taken behind the dot, so giving back a failed suffix keeps the dot consumed, and a lone dot
    // matches with no suffix. In `. ()` the parentheses are therefore read as the next argument.
    size_t start = index_;
    ast::DotSuffix ds;
    R r = dotSuffix(ds);
    if (r == R::Match) {
      out.dotSuffix.push_back(std::move(ds));
      return dotSuffixes(out.dotSuffix);
    }
    if (r == R::Err && mustPropagate(start)) return R::Err;
    index_ = start;
    return R::Match;
  }

  R dotSuffix(ast::DotSuffix& out) {
    Disj d(*this);
    R got;
    {
      R r = identNames(out.key);
      if (d.attempt(r, got)) {
        out.isKey = true;
        return got;
      }
    }
    {
      // Unlike the parentheses in cmdArg, these must hold a pipeline; an empty pair fails this
      // alternative at the RP.
      R r = R::NoMatch;
      if (at(Tok::LP)) {
        ++index_;
        auto p = std::make_unique<ast::Pipeline>();
        r = need(pipeline(*p), "AstPipeline");
        if (r == R::Match) r = needTok(Tok::RP);
        if (r == R::Match) out.pipeline = std::move(p);
      }
      if (d.attempt(r, got)) {
        out.isKey = false;
        return got;
      }
    }
    return d.finish();
  }

  // `a:b:c` gives ident a, colonParts b and c, and joined a:b:c.
  R identNames(ast::IdentNames& out) {
    if (!at(Tok::Ident)) return R::NoMatch;
    out.ident = std::string(peek().text);
    out.joined = out.ident;
    ++index_;
    for (;;) {
      size_t start = index_;
      if (!at(Tok::Colon)) break;
      ++index_;
      if (!at(Tok::Ident)) {
        // Called only to fill cur_, which mustPropagate records. A colon without an identifier
        // behind it is not part of the name: in `[a:1]` it is given back and elementPair takes it
        // as the separator, whereas `[a:b]` becomes one element named a:b.
        unexpected(lex::expectName(Tok::Ident));
        if (mustPropagate(start)) return R::Err;
        break;
      }
      out.colonParts.emplace_back(peek().text);
      out.joined += ':';
      out.joined += peek().text;
      ++index_;
    }
    return R::Match;
  }

  R cmdArg(ast::CmdArg& out) {
    using K = ast::CmdArg::Kind;
    Disj d(*this);
    R got;
    // The first token decides which form applies, so each case makes a single attempt and d
    // supplies the give-back rule. A token without a case leaves d with no candidate, and finish()
    // returns NoMatch.
    switch (peek().kind) {
      case Tok::StringStart:
      case Tok::SingleStringStart:
      case Tok::Int: {
        auto lit = std::make_unique<ast::Literal>();
        R r = literal(*lit);
        if (d.attempt(r, got)) {
          if (got == R::Match) out.kind = K::Literal, out.literal = std::move(lit);
          return got;
        }
        break;
      }
      case Tok::Ident: {
        R r = identNames(out.ident);
        if (d.attempt(r, got)) {
          out.kind = K::Ident;
          return got;
        }
        break;
      }
      case Tok::Dollar:
      case Tok::At: {
        // Must be read before index_ moves on, since at() looks at the current token.
        bool isVar = at(Tok::Dollar);
        ++index_;
        R r = R::Match;
        if (at(Tok::Ident)) {
          out.name = std::string(peek().text);
          ++index_;
        } else {
          r = unexpected(lex::expectName(Tok::Ident));
        }
        if (d.attempt(r, got)) {
          out.kind = isVar ? K::Var : K::PseudoVar;
          return got;
        }
        break;
      }
      case Tok::LP: {
        ++index_;
        std::unique_ptr<ast::Pipeline> p = std::make_unique<ast::Pipeline>();
        // Taken behind the parenthesis, so a pipeline that is absent or fails softly leaves index_
        // there and the RP check decides. `()` is accepted this way, with sub left null.
        size_t s = index_;
        R r = pipeline(*p);
        if (r == R::NoMatch) {
          p.reset();
          r = R::Match;
        } else if (r == R::Err) {
          if (!mustPropagate(s)) {
            p.reset();
            r = R::Match;
          }
        }
        if (r == R::Match) r = needTok(Tok::RP);
        if (d.attempt(r, got)) {
          out.kind = K::MaybeSub;
          out.sub = std::move(p);
          return got;
        }
        break;
      }
      case Tok::LS: {
        auto lh = std::make_unique<ast::ListOrHash>();
        R r = listOrHash(*lh);
        if (d.attempt(r, got)) {
          out.kind = K::ListOrHash;
          out.listOrHash = std::move(lh);
          return got;
        }
        break;
      }
      case Tok::LC: {
        auto b = std::make_unique<ast::Block>();
        R r = block(*b);
        if (d.attempt(r, got)) {
          out.kind = K::Block;
          out.block = std::move(b);
          return got;
        }
        break;
      }
      default:
        break;
    }
    return d.finish();
  }

  R literal(ast::Literal& out) {
    using K = ast::Literal::Kind;
    if (at(Tok::Int)) {
      std::string_view txt = peek().text;
      auto v = parseInt(txt);
      // Fatal although nothing has been consumed: otherwise the bad number would be given back and
      // surface as a merely unexpected token.
      if (!v) return fatal("astLiteral.Int: " + v.error());
      out.kind = K::Int;
      out.intValue = *v;
      ++index_;
      return R::Match;
    }
    if (at(Tok::SingleStringStart)) {
      ++index_;
      out.kind = K::SingleStrInter;
      while (at(Tok::SingleChar)) {
        out.singleSpans.emplace_back(peek().text);
        ++index_;
      }
      return needTok(Tok::SingleStringEnd);
    }
    if (!at(Tok::StringStart)) return R::NoMatch;
    ++index_;
    out.kind = K::StrInter;
    // Ends at the first token that is not a span, which has to be StringEnd; an empty string gives
    // no spans. A span that fails softly is rewound, so the StringEnd check then meets its opening
    // token and fails.
    for (;;) {
      size_t start = index_;
      ast::DoubleStringSpan sp;
      R r = stringSpan(sp);
      if (r == R::Match) {
        out.doubleSpans.push_back(std::move(sp));
        continue;
      }
      if (r == R::Err && mustPropagate(start)) return R::Err;
      index_ = start;
      break;
    }
    return needTok(Tok::StringEnd);
  }

  R stringSpan(ast::DoubleStringSpan& out) {
    using K = ast::DoubleStringSpan::Kind;
    out.pos = peek().pos;
    // Char, Escaped and IdentRef texts are copied as the lexer cut them; escapes and references
    // are not resolved here.
    switch (peek().kind) {
      case Tok::Char:
        out.kind = K::Chars;
        out.text = std::string(peek().text);
        ++index_;
        return R::Match;
      case Tok::Escaped:
        out.kind = K::Escaped;
        out.text = std::string(peek().text);
        ++index_;
        return R::Match;
      case Tok::IdentRef:
        out.kind = K::IdentRef;
        out.text = std::string(peek().text);
        ++index_;
        return R::Match;
      case Tok::LongIdentRef: {
        ++index_;
        out.kind = K::LongIdentRef;
        out.longIdent = std::make_unique<ast::LongIdent>();
        R r = need(longIdent(*out.longIdent), "AstLongIdent");
        if (r != R::Match) return r;
        return needTok(Tok::LIEnd);
      }
      case Tok::StartSubExpr: {
        // The lexer is back in the string after the matching RP, so the token behind it belongs to
        // the string again. The pipeline is required here, so an empty `$()` is an error.
        ++index_;
        out.kind = K::SubExpr;
        out.subExpr = std::make_unique<ast::Pipeline>();
        R r = need(pipeline(*out.subExpr), "AstPipeline");
        if (r != R::Match) return r;
        return needTok(Tok::RP);
      }
      default:
        return R::NoMatch;
    }
  }

  // Works on the LI tokens that the lexer produces after `${`: `${a.b}` gives varName a and one
  // suffix with key b. The closing LIEnd is left to stringSpan.
  R longIdent(ast::LongIdent& out) {
    if (!at(Tok::LIIdent)) return R::NoMatch;
    out.pos = peek().pos;
    out.varName = std::string(peek().text);
    ++index_;
    for (;;) {
      size_t start = index_;
      if (!at(Tok::LIDot)) break;
      ++index_;
      ast::LongIdentDotSuffix s;
      R r = need(longIdentDotSuffix(s), "AstLongIdentDotSuffix");
      if (r == R::Match) {
        out.dotSuffix.push_back(std::move(s));
        continue;
      }
      if (mustPropagate(start)) return R::Err;
      break;
    }
    return R::Match;
  }

  R longIdentDotSuffix(ast::LongIdentDotSuffix& s) {
    Disj d(*this);
    R got;
    {
      R r = R::NoMatch;
      if (at(Tok::LIIdent)) {
        s.isKey = true;
        s.keyName = std::string(peek().text);
        ++index_;
        r = R::Match;
      }
      if (d.attempt(r, got)) return got;
    }
    {
      R r = R::NoMatch;
      if (at(Tok::LILp)) {
        // Ordinary tokens follow the parenthesis, so the pipeline rule can be reused and the
        // closing token is RP, not an LI kind.
        ++index_;
        s.isKey = false;
        s.pipeline = std::make_unique<ast::Pipeline>();
        r = need(pipeline(*s.pipeline), "AstPipeline");
        if (r == R::Match) r = needTok(Tok::RP);
      }
      if (d.attempt(r, got)) return got;
    }
    return d.finish();
  }

  R listOrHash(ast::ListOrHash& out) {
    if (!at(Tok::LS)) return R::NoMatch;
    Disj d(*this);
    R got;
    // LS RS
    {
      // Each alternative steps over LS again because attempt() rewinds to it after a failure. A
      // list with elements fails here having consumed LS alone, which is little enough to be given
      // back.
      ++index_;
      R r = needTok(Tok::RS);
      if (d.attempt(r, got)) {
        out.emptyList = true;
        return got;
      }
    }
    // LS COLON RS
    {
      // Once LS and Colon are both consumed, a missing RS ends the parse: `[:1]` does not reach
      // the third alternative.
      ++index_;
      R r = needTok(Tok::Colon);
      if (r == R::Match) r = needTok(Tok::RS);
      if (d.attempt(r, got)) {
        out.emptyHash = true;
        return got;
      }
    }
    // LS NL? astElementPair+ RS
    {
      ++index_;
      // Taking the NL commits to this alternative: two tokens are then consumed, so a missing
      // first element ends the parse.
      if (at(Tok::NL)) ++index_;
      std::vector<ast::ElementPair> elems;
      ast::ElementPair first;
      R r = need(elementPair(first), "AstElementPair");
      if (r == R::Match) {
        elems.push_back(std::move(first));
        for (;;) {
          size_t s = index_;
          ast::ElementPair e;
          R b = elementPair(e);
          if (b == R::Match) {
            elems.push_back(std::move(e));
            continue;
          }
          if (b == R::Err && mustPropagate(s)) {
            // Leaves the loop with index_ still advanced, so attempt() sees the distance and
            // passes the error on. A soft failure instead rewinds to s and merely ends the
            // elements, after which RS is required.
            r = R::Err;
            break;
          }
          index_ = s;
          break;
        }
      }
      if (r == R::Match) r = needTok(Tok::RS);
      if (d.attempt(r, got)) {
        out.elements = std::move(elems);
        return got;
      }
    }
    return d.finish();
  }

  // `1:2` fills left and right, while a plain `1` leaves right null. Pairs and plain elements are
  // not kept apart here, so a mixture parses too.
  R elementPair(ast::ElementPair& out) {
    R r = argOrJustDot(out.left);
    if (r != R::Match) return r;
    size_t start = index_;
    if (at(Tok::Colon)) {
      ++index_;
      auto right = std::make_unique<ast::ArgOrJustDot>();
      R b = need(argOrJustDot(*right), "AstArgOrJustDot");
      if (b == R::Match) {
        out.right = std::move(right);
      } else if (mustPropagate(start)) {
        return R::Err;
      }
    }
    // Takes the one NL that may follow an element, which lets a list or hash span several lines.
    if (at(Tok::NL)) ++index_;
    return R::Match;
  }

  R block(ast::Block& out) {
    if (!at(Tok::LC)) return R::NoMatch;
    ++index_;
    if (at(Tok::NL)) ++index_;
    // ( PIPE Ident+ PIPE NL? )?
    {
      // The parameter header is optional, but once opened it needs a name and a closing pipe. A
      // pipe without a name is given back, and as no statement begins with a pipe the RC check
      // then fails; after a name, a missing closing pipe ends the parse at once.
      size_t start = index_;
      if (at(Tok::Pipe)) {
        ++index_;
        R r = R::Match;
        std::vector<std::string> names;
        if (!at(Tok::Ident)) {
          r = unexpected(lex::expectName(Tok::Ident));
        } else {
          while (at(Tok::Ident)) {
            names.emplace_back(peek().text);
            ++index_;
          }
          r = needTok(Tok::Pipe);
        }
        if (r == R::Match) {
          out.names = std::move(names);
          if (at(Tok::NL)) ++index_;
        } else if (mustPropagate(start)) {
          return R::Err;
        }
      }
    }
    for (;;) {
      size_t start = index_;
      ast::Statements st;
      R r = statements(st);
      if (r == R::Match) {
        out.statements.push_back(std::move(st));
        continue;
      }
      if (r == R::Err && mustPropagate(start)) return R::Err;
      index_ = start;
      break;
    }
    // In `{`, NL, `a`, NL, `}` the first NL is skipped at the top, while statements() tries the
    // second as a separator, finds no statement and gives it back, so it has to be taken here
    // before RC. An empty block matches with no statements.
    if (at(Tok::NL)) ++index_;
    return needTok(Tok::RC);
  }

  // Integer literal text with the usual prefix rules: a leading 0 followed
  // by digits is octal.
  static std::expected<int64_t, std::string> parseInt(std::string_view txt) {
    bool neg = !txt.empty() && txt[0] == '-';
    std::string_view digits = neg ? txt.substr(1) : txt;
    int base = 10;
    // A lone 0 stays decimal. `010` is read as octal 10, which is 8, and `-010` as -8.
    if (digits.size() > 1 && digits[0] == '0') {
      base = 8;
      digits = digits.substr(1);
    }
    unsigned long long mag = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag, base);
    if (ec == std::errc::result_out_of_range) {
      return std::unexpected(fmt::format("parsing {}: value out of range", lex::quote(txt)));
    }
    // Unread digits are an error too: `018` stops at the 8, which is no octal digit, and gives
    // invalid syntax.
    if (ec != std::errc() || p != digits.data() + digits.size()) {
      return std::unexpected(fmt::format("parsing {}: invalid syntax", lex::quote(txt)));
    }
    constexpr unsigned long long kMax = 9223372036854775807ULL;
    // The negative range reaches one further: 9223372036854775808 is accepted only with a minus
    // sign.
    if ((!neg && mag > kMax) || (neg && mag > kMax + 1)) {
      return std::unexpected(fmt::format("parsing {}: value out of range", lex::quote(txt)));
    }
    // Negates while still unsigned, because the magnitude of the smallest int64_t does not fit the
    // signed type: 0 - 2^63 wraps to 2^63, which converts to -2^63.
    if (neg) return static_cast<int64_t>(0 - mag);
    return static_cast<int64_t>(mag);
  }

  std::string_view src_;
  // Borrowed, like src_: the tokens and the text they view must outlive the parser.
  const std::vector<Token>& toks_;
  size_t index_ = 0;
  PErr cur_;
  std::optional<PErr> deepest_;
  bool fatal_ = false;
  int depth_ = 0;
  int maxDepth_;
};

}  // namespace

Result<std::shared_ptr<const ast::Script>> parse(std::string_view sourceName, std::string_view text,
                                                 int maxDepth) {
  auto toks = lex::tokenize(sourceName, text);
  // The whole text is tokenized first, so a lexer error anywhere is reported before any syntax
  // error, even one earlier in the text.
  if (!toks) return std::unexpected(toks.error());
  Parser p(sourceName, *toks, maxDepth);
  return p.run();
}

}  // namespace tesk
