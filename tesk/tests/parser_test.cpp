/*
 * Parses short scripts and checks the resulting tree, the exact error message, or the limit on
 * nesting. For shapes and messages, the source goes through parse, and a Dumper then walks the
 * tree, its methods calling one another as the grammar recurses and appending to one string. The
 * nesting tests call parse directly, since they need only success or the message. The last of them
 * parses on a thread with a small stack, so that a grammar rule which recurses without counting
 * its depth overflows there.
 */
#include <gtest/gtest.h>

#include <functional>

#include "small_stack.h"
#include "tesk/ast.h"

namespace tesk {
namespace {

// A compact text form of the tree, to compare shapes.
struct Dumper {
  // Every method appends here and none clears it, so each tree needs a Dumper of its own.
  std::string out;
  void pipeline(const ast::Pipeline& p) {
    cmd(p.first);
    for (const auto& c : p.rest) out += " | ", cmd(c);
  }
  void cmd(const ast::Cmd& c) {
    out += '(';
    argOrDot(c.name);
    for (const auto& a : c.invokeArgs) out += ' ', argOrDot(a);
    out += ')';
  }
  void suffixes(const std::vector<ast::DotSuffix>& ds) {
    for (const auto& d : ds) {
      out += '.';
      if (d.isKey) {
        out += d.key.joined;
      } else {
        out += '<', pipeline(*d.pipeline), out += '>';
      }
    }
  }
  // Exactly one side is expected to be set: without a dot, arg is dereferenced unchecked. A lone
  // dot prints as DOT, with its suffixes directly behind it, so ". a" gives DOT.a.
  void argOrDot(const ast::ArgOrJustDot& a) {
    if (a.dot) {
      out += "DOT";
      suffixes(a.dot->dotSuffix);
      return;
    }
    arg(a.arg->arg);
    suffixes(a.arg->dotSuffix);
  }
  void arg(const ast::CmdArg& a) {
    using K = ast::CmdArg::Kind;
    switch (a.kind) {
      case K::Literal:
        if (a.literal->kind == ast::Literal::Kind::Int) {
          // Prints the converted value, not the source text: 010 is read as octal and comes out as
          // int:8.
          out += "int:" + std::to_string(a.literal->intValue);
        } else if (a.literal->kind == ast::Literal::Kind::SingleStrInter) {
          out += '\'';
          for (const auto& s : a.literal->singleSpans) out += s;
          out += '\'';
        } else {
          out += '"';
          for (const auto& s : a.literal->doubleSpans) {
            if (s.kind == ast::DoubleStringSpan::Kind::SubExpr) {
              out += "$<", pipeline(*s.subExpr), out += '>';
            } else if (s.kind == ast::DoubleStringSpan::Kind::LongIdentRef) {
              // Only the variable name is printed, so references that differ in anything else dump
              // alike.
              out += "${" + s.longIdent->varName + "}";
            } else {
              out += s.text;
            }
            // Closes each span, which makes the span boundaries visible: a plain "a" dumps as
            // "a|". Escapes keep their source spelling, since the span's text is printed as it is.
            out += '|';
          }
          out += '"';
        }
        break;
      case K::Ident:
        out += a.ident.joined;
        break;
      case K::Var:
        out += "$" + a.name;
        break;
      case K::PseudoVar:
        out += "@" + a.name;
        break;
      case K::MaybeSub:
        out += "sub<";
        // An empty pair of parentheses has no pipeline and dumps as sub<>.
        if (a.sub) pipeline(*a.sub);
        out += '>';
        break;
      case K::ListOrHash:
        if (a.listOrHash->emptyList) {
          out += "[]";
        } else if (a.listOrHash->emptyHash) {
          out += "[:]";
        } else {
          out += '[';
          bool first = true;
          for (const auto& e : a.listOrHash->elements) {
            if (!first) out += ' ';
            first = false;
            argOrDot(e.left);
            // The arrow appears only for a real pair. [a: 1] gives a => int:1, but [a: b] is read
            // as the single identifier a:b and has no right side.
            if (e.right) out += " => ", argOrDot(*e.right);
          }
          out += ']';
        }
        break;
      case K::Block:
        out += '{';
        // One bar opens the list and one follows each name, so x and y give |x|y|; a block without
        // names prints no bar.
        if (!a.block->names.empty()) {
          out += '|';
          for (const auto& n : a.block->names) out += n + "|";
        }
        for (const auto& st : a.block->statements) statements(st);
        out += '}';
        break;
    }
  }
  // A stage after an assignment prints the same whether it is held in assign or in pipeline, so
  // the dump does not tell the two apart.
  void aop(const ast::AssignOrPipeline& a) {
    cmd(a.first);
    if (a.assign) out += " = ", pipeline(*a.assign);
    for (const auto& c : a.pipeline) out += " | ", cmd(c);
  }
  void statements(const ast::Statements& s) {
    aop(s.first);
    for (const auto& r : s.rest) out += "; ", aop(r);
  }
};

// Text without statements gives an empty string, while a failure gives the message behind "error:
// ", so the two cannot be confused.
std::string tree(std::string_view text) {
  auto s = parse("unnamed", text);
  if (!s) return "error: " + s.error().message();
  Dumper d;
  if ((*s)->statements) d.statements(*(*s)->statements);
  return d.out;
}

// Columns count from 1 and the end of the text lies one past its last character: "echo (a" has
// seven characters, so its error is at 8. The integer errors carry no position; 08 fails because a
// leading zero means octal. For "${x.}" the error points at the dot, not at the brace after it.
TEST(Parser, ErrorTexts) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"echo (a", R"(unnamed:1:8: unexpected token "<EOF>" (expected <rp>))"},
      {"echo $5", R"(unnamed:1:7: unexpected token "5" (expected <ident>))"},
      {"echo a }", R"(unnamed:1:8: unexpected token "}")"},
      {"x =", R"(unnamed:1:4: unexpected token "<EOF>" (expected AstPipeline))"},
      {"echo \"abc", R"(unnamed:1:10: unexpected token "<EOF>" (expected <stringend>))"},
      {"{ echo a", R"(unnamed:1:9: unexpected token "<EOF>" (expected <rc>))"},
      {"echo \"cost $5\"", R"(unnamed:1:12: invalid input text "$5\"")"},
      {"echo 08", R"(astLiteral.Int: parsing "08": invalid syntax)"},
      {"echo 99999999999999999999", R"(astLiteral.Int: parsing "99999999999999999999": value out of range)"},
      {"[:x]", R"(unnamed:1:3: unexpected token "x" (expected <rs>))"},
      {"echo a)", R"x(unnamed:1:7: unexpected token ")")x"},
      {"echo 'abc", R"(unnamed:1:10: unexpected token "<EOF>" (expected <singlestringend>))"},
      {"a | ", R"(unnamed:1:5: unexpected token "<EOF>" (expected AstCmd))"},
      {"{ |x y }", R"(unnamed:1:8: unexpected token "}" (expected <pipe>))"},
      {"echo \"${x.}\"", R"(unnamed:1:10: unexpected token "." (expected <liend>))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.text), std::string("error: ") + c.want) << c.text;
}

// Several cases pin down readings that are easy to change by accident: 1.5 is three arguments,
// spaces around a colon still join the identifier, and a comment swallows its line feed, so the
// next line continues the same command.
TEST(Parser, Shapes) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {"\n;; # only a comment\n", ""},
      {R"(x = "a" | cat $y.z -n 2)", R"((x) = ("a|") | (cat $y.z -n int:2))"},
      {"a; b\nc", "(a); (b); (c)"},
      {"echo a # note\necho b", "(echo a echo b)"},
      {"echo 1.5", "(echo int:1 DOT int:5)"},
      {"$x .", "($x DOT)"},
      {"[a: 1]", "([a => int:1])"},
      {"[a: b] [a:b]", "([a:b] [a:b])"},
      {"[a: \"b\"]", "([a => \"b|\"])"},
      {"[] [:]", "([] [:])"},
      {"x.a:b x.(0)", "(x.a:b x.<(int:0)>)"},
      {"strs : to-upper", "(strs:to-upper)"},
      {"010 -010", "(int:8 int:-8)"},
      {"{ a; } { a }", "({(a)} {(a)})"},
      {"{} { |x y| $x }", "({} {|x|y|($x)})"},
      {"f () (a | b)", "(f sub<> sub<(a) | (b)>)"},
      {R"("a$(b c)${d}\t")", R"(("a|$<(b c)>|${d}|\t|"))"},
      {". .a .(1)", "(DOT DOT.a.<(int:1)>)"},
      {". a", "(DOT.a)"},
      {"[\n a\n b: c\n]", "([a b:c])"},
  };
  for (const auto& c : cases) {
    std::string got = tree(c.text);
    if (std::string_view(c.want).starts_with("error:")) {
      EXPECT_TRUE(got.starts_with("error:")) << c.text << " gave " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

TEST(Parser, DeepNestingIsAnErrorNotACrash) {
  // The parentheses are never closed, so the depth error must come before any complaint about the
  // end of the text.
  std::string deep(100000, '(');
  auto r = parse("unnamed", deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("nested too deeply"), std::string::npos) << r.error().message();
  // These brackets balance, so depth alone can make the parse fail: 300 is over the limit of 256
  // levels, and 100 below is well under it.
  std::string lists = std::string(300, '[') + std::string(300, ']');
  EXPECT_FALSE(parse("unnamed", lists));
  std::string ok = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(parse("unnamed", ok));
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A new recursive rule in the grammar needs a form here, as each form exercises only its own path.
TEST(Parser, EveryNestingPathIsBounded) {
  // Each form nests n levels through a different rule of the grammar.
  struct Form {
    const char* name;
    std::function<std::string(int)> text;
  } forms[] = {
      {"parentheses", [](int n) { return "echo " + repeat("(", n) + "1" + repeat(")", n); }},
      {"dot suffix", [](int n) { return "echo " + repeat("$x.(", n) + "1" + repeat(")", n); }},
      {"just dot", [](int n) { return "echo " + repeat(".(", n) + "1" + repeat(")", n); }},
      {"long reference",
       [](int n) { return "echo \"${x.(" + repeat("x.(", n) + "1" + repeat(")", n) + ")}\""; }},
      {"nested long references",
       [](int n) { return "echo " + repeat("\"${x.(", n) + "1" + repeat(")}\"", n); }},
      {"string sub-expression",
       [](int n) { return "echo " + repeat("\"$(echo ", n) + "1" + repeat(")\"", n); }},
      {"lists", [](int n) { return "echo " + repeat("[", n) + "1" + repeat("]", n); }},
      {"hashes", [](int n) { return "echo " + repeat("[a: ", n) + "1" + repeat("]", n); }},
      {"blocks", [](int n) { return "echo " + repeat("{ echo ", n) + "1" + repeat("}", n); }},
  };
  for (const auto& f : forms) {
    // 15000 levels are far past the limit; 250 stay just inside it, with room for the extra level
    // that the long reference form adds around its n.
    std::string deep = f.text(15000);
    std::string fits = f.text(250);
    std::string deepError, fitsError;
    // The thread is joined before this returns, so capturing locals by reference is fine and the
    // checks below run on the test's own thread. Unscaled, 512 KiB leaves about 2 KiB of stack for
    // each of 256 levels, which a larger parser frame could exceed.
    onSmallStack(512 * 1024, [&] {
      auto d = parse("unnamed", deep);
      // An unexpected success becomes the word "parsed", so the check below fails with a readable
      // text.
      deepError = d ? "parsed" : d.error().message();
      auto ok = parse("unnamed", fits);
      fitsError = ok ? "" : ok.error().message();
    });
    EXPECT_NE(deepError.find("script nested too deeply (more than 256 levels)"), std::string::npos)
        << f.name << ": " << deepError;
    EXPECT_EQ(fitsError, "") << f.name;
  }
}

}  // namespace
}  // namespace tesk
