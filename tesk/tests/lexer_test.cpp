/*
 * Turns the tokenizer's result into one line of text, or an error message, and compares it with a
 * literal. Two tests use this text form for token boundaries and error messages; the third reads
 * the tokens directly, because the text form drops positions.
 */
#include "lexer.h"

#include <gtest/gtest.h>

namespace tesk::lex {
namespace {

// Token text is appended raw after its kind, with one space between tokens, so a token that is
// itself a space shows as two spaces in the wanted text.
std::string kinds(std::string_view text) {
  auto toks = tokenize("t", text);
  if (!toks) return "error: " + toks.error().message();
  std::string out;
  for (const auto& t : *toks) {
    if (!out.empty()) out += ' ';
    out += expectName(t.kind) + std::string(t.text);
  }
  return out;
}

// 5-3 splits into 5 and -3 because a sign sticks to the digits after it, while a-b stays one
// identifier. A comment takes its line feed with it, so no line break token follows.
TEST(Lexer, FirstMatchingRuleWins) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"-5 -x - a-b x-1", "<int>-5 <ident>-x <ident>- <ident>a-b <ident>x-1 <EOF>"},
      {"5-3", "<int>5 <int>-3 <EOF>"},
      {"1abc", "<int>1 <ident>abc <EOF>"},
      {"nil? !nil", "<ident>nil? <ident>!nil <EOF>"},
      {"a;; \n\tb", "<ident>a <nl>;; \n\t <ident>b <EOF>"},
      {"echo a # note\n  echo b", "<ident>echo <ident>a <ident>echo <ident>b <EOF>"},
      {"strs : to-upper", "<ident>strs <colon>: <ident>to-upper <EOF>"},
      {R"("a\"b")", R"(<stringstart>" <char>a <escaped>\" <char>b <stringend>" <EOF>)"},
      {R"("$a-b $x!")", R"(<stringstart>" <identref>$a-b <char>  <identref>$x <char>! <stringend>" <EOF>)"},
      {R"("${x.(1)}")",
       R"(<stringstart>" <longidentref>${ <liident>x <lidot>. <lilp>( <int>1 <rp>) <liend>} <stringend>" <EOF>)"},
      {R"("a$(b)c")", R"(<stringstart>" <char>a <startsubexpr>$( <ident>b <rp>) <char>c <stringend>" <EOF>)"},
      {"'a\\t$b'", "<singlestringstart>' <singlechar>a\\t$b <singlestringend>' <EOF>"},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(c.text), c.want) << c.text;
}

TEST(Lexer, ErrorsCutTheRestToSixteenCharacters) {
  EXPECT_EQ(kinds("a\rb"), R"(error: t:1:2: invalid input text "\rb")");
  // The tilde and the letters a to o make sixteen characters; the dots mark that more was left.
  EXPECT_EQ(kinds("x ~abcdefghijklmnopqrstuvwxyz"),
            R"(error: t:1:3: invalid input text "~abcdefghijklmno...")");
  EXPECT_EQ(kinds("\"${ x }\""), R"(error: t:1:4: invalid input text " x }\"")");
  EXPECT_EQ(kinds("\"${a:b}\""), R"(error: t:1:5: invalid input text ":b}\"")");
  EXPECT_EQ(kinds("\"é ${ x}\""), R"(error: t:1:6: invalid input text " x}\"")");
  EXPECT_EQ(kinds("a)"), R"x(error: t:1:2: unexpected token ")")x");
}

TEST(Lexer, PositionsCountBytesLinesAndCharacters) {
  auto toks = tokenize("t", "\"\xc3\xa9\" x\n  \"a\nb\" y");
  ASSERT_TRUE(toks);
  const auto& t = *toks;
  // The two-byte letter counts as one column.
  EXPECT_EQ(t[3].text, "x");
  // Offsets count from 0 and columns from 1: the bytes before x fill offsets 0 to 4 but only
  // columns 1 to 4.
  EXPECT_EQ(t[3].pos.offset, 5u);
  EXPECT_EQ(t[3].pos.column, 5u);
  // A line feed inside a token moves to the next line.
  EXPECT_EQ(t[5].kind, Tok::StringStart);
  EXPECT_EQ(t[5].pos.line, 2u);
  EXPECT_EQ(t[5].pos.column, 3u);
  const Token& y = t[t.size() - 2];
  EXPECT_EQ(y.text, "y");
  EXPECT_EQ(y.pos.offset, 15u);
  EXPECT_EQ(y.pos.line, 3u);
  EXPECT_EQ(y.pos.column, 4u);
  EXPECT_EQ(t.back().kind, Tok::Eof);
  EXPECT_EQ(t.back().pos.offset, 16u);
  EXPECT_EQ(t.back().pos.column, 5u);
}

}  // namespace
}  // namespace tesk::lex
