// Parse errors: each template below is refused with the message the
// reference template engine gives for it, word for word.

#include <gtest/gtest.h>

#include <string>

#include "template/template.h"

namespace {

// Checks how Template::parse reports malformed templates and how it copes with extreme nesting.
// One table pairs bad templates with complete error messages, and a single loop parses each row
// and compares. The tests after it cover what that table does not: a template name inside the
// message, inputs generated with 100000 levels, and accepted templates that are also executed so
// their output can be compared. No state passes between tests, so they can run in any order.
struct Case {
  // Written as a raw string with a ~ delimiter, since several templates contain quotes and
  // parentheses. Line breaks inside it are real input and count towards the reported line, so
  // re-indenting or joining a row changes its result.
  const char* tmpl;
  // The whole message, prefix included. The template name sits between "template: " and the next
  // colon, and these rows parse under an empty name, hence "template: :1:".
  const char* want;
};

TEST(Parse, ErrorsHaveTheEngineShape) {
  const Case cases[] = {
      {R"~({{.})~", R"~(template: :1: bad character U+007D '}')~"},
      {R"~({{len })~", R"~(template: :1: unexpected "}" in operand)~"},
      {R"~({{.Foo)~", R"~(template: :1: unclosed action)~"},
      {R"~(x
{{if 1}}
{{end)~",
       R"~(template: :3: unclosed action)~"},
      {R"~(x
{{print
1
"abc
"}})~",
       R"~(template: :4: unterminated quoted string in action started at :2)~"},
      {R"~(x
{{/* abc)~",
       R"~(template: :2: unclosed comment)~"},
      {R"~({{/* a */ x}})~", R"~(template: :1: comment ends before closing delimiter)~"},
      {R"~({{print 'a}})~", R"~(template: :1: unterminated character constant)~"},
      {R"~({{`abc}})~", R"~(template: :1: unterminated raw quoted string)~"},
      {R"~({{if}}{{end}})~", R"~(template: :1: missing value for if)~"},
      {R"~({{range}}{{end}})~", R"~(template: :1: missing value for range)~"},
      {R"~({{with .}})~", R"~(template: :1: unexpected EOF)~"},
      {R"~({{end}})~", R"~(template: :1: unexpected {{end}})~"},
      {R"~({{else}})~", R"~(template: :1: unexpected {{else}})~"},
      {R"~({{if 1}}{{else}}{{else}}{{end}})~", R"~(template: :1: expected end; found {{else}})~"},
      {R"~({{range 1}}{{else if 1}}{{end}})~", R"~(template: :1: unexpected <if> in input)~"},
      {R"~({{define "a" 1}}{{end}})~", R"~(template: :1: unexpected "1" in define clause)~"},
      {R"~({{define 1}}{{end}})~", R"~(template: :1: unexpected "1" in define clause)~"},
      {R"~({{define "a"}}x{{else}}y{{end}})~", R"~(template: :1: unexpected {{else}} in define clause)~"},
      {R"~({{define "a"}}1{{end}}{{define "a"}}2{{end}})~",
       R"~(template: :1: template: multiple definition of template "a")~"},
      {R"~({{if 1}}x{{define "a"}}{{end}}{{end}})~", R"~(template: :1: unexpected <define> in command)~"},
      {R"~({{template}})~", R"~(template: :1: unexpected "}}" in template clause)~"},
      {R"~({{template 1}})~", R"~(template: :1: unexpected "1" in template clause)~"},
      {R"~({{foo}})~", R"~(template: :1: function "foo" not defined)~"},
      {R"~({{.x | foo}})~", R"~(template: :1: function "foo" not defined)~"},
      {R"~({{}})~", R"~(template: :1: missing value for command)~"},
      {R"~({{(1}})~", R"~(template: :1: unclosed left paren)~"},
      {R"~({{print 1))}})~", R"~(template: :1: unexpected ")" in command)~"},
      {R"~({{()}})~", R"~(template: :1: missing value for parenthesized pipeline)~"},
      {R"~({{.a | 1 | 2}})~", R"~(template: :1: non executable command in pipeline stage 2)~"},
      {R"~({{| len}})~", R"~(template: :1: unexpected "|" in command)~"},
      {R"~({{#}})~", R"~(template: :1: unexpected "#" in command)~"},
      {R"~({{é}})~", R"~(template: :1: function "é" not defined)~"},
      {R"~({{a.b}})~", R"~(template: :1: function "a" not defined)~"},
      {R"~({{.a.b.}})~", R"~(template: :1: unexpected <.> in operand)~"},
      {R"~({{$x: 1}})~", R"~(template: :1: undefined variable "$x")~"},
      {R"~({{$y}})~", R"~(template: :1: undefined variable "$y")~"},
      {R"~({{$x := 1}}{{define "d"}}{{$x}}{{end}})~", R"~(template: :1: undefined variable "$x")~"},
      {R"~({{block "b" .}}{{$x}}{{end}})~", R"~(template: :1: undefined variable "$x")~"},
      {R"~({{$x, $y := 1}})~", R"~(template: :1: too many declarations in command)~"},
      {R"~({{range $i, $e, $f := .}}{{end}})~", R"~(template: :1: too many declarations in range)~"},
      {R"~({{range $i, 1}}{{end}})~", R"~(template: :1: range can only initialize variables)~"},
      {R"~({{break}})~", R"~(template: :1: {{break}} outside {{range}})~"},
      {R"~({{if 1}}{{continue}}{{end}})~", R"~(template: :1: {{continue}} outside {{range}})~"},
      {R"~({{range .}}{{break 1}}{{end}})~", R"~(template: :1: unexpected "1" in {{break}})~"},
      {R"~({{"\q"}})~", R"~(template: :1: invalid syntax)~"},
      {R"~({{'ab'}})~", R"~(template: :1: malformed character constant: 'ab')~"},
      {R"~({{''}})~", R"~(template: :1: invalid syntax)~"},
      {R"~({{99999999999999999999}})~", R"~(template: :1: integer overflow: "99999999999999999999")~"},
      {R"~({{1e400}})~", R"~(template: :1: illegal number syntax: "1e400")~"},
      {R"~({{0x1.8}})~", R"~(template: :1: illegal number syntax: "0x1.8")~"},
      {R"~({{1_}})~", R"~(template: :1: illegal number syntax: "1_")~"},
      {R"~({{+}})~", R"~(template: :1: illegal number syntax: "+")~"},
      {R"~({{1a}})~", R"~(template: :1: bad number syntax: "1a")~"},
      {R"~({{1+2}})~", R"~(template: :1: bad number syntax: "1+2")~"},
      {R"~({{nil.Foo}})~", R"~(template: :1: unexpected . after term "nil")~"},
      {R"~({{1.Foo}})~", R"~(template: :1: bad number syntax: "1.F")~"},
      {R"~({{"x".y}})~", R"~(template: :1: unexpected . after term "\"x\"")~"},
      {R"~({{print (1}})~", R"~(template: :1: unclosed left paren)~"},
  };
  for (const auto& c : cases) {
    // A fresh parse for each row, so a definition in one row cannot collide with one in another.
    auto t = tmpl::Template::parse("", c.tmpl);
    // Must come before error() is read, which needs a failed result. It ends the whole test at the
    // first template that parses, so later rows are then not checked.
    ASSERT_FALSE(t.has_value()) << c.tmpl;
    // A wrong message is recorded and the loop goes on; the streamed template tells which row
    // failed.
    EXPECT_EQ(t.error().message, c.want) << c.tmpl;
  }
}

TEST(Parse, NameAppearsInMessages) {
  auto t = tmpl::Template::parse("page", "a\n{{if}}{{end}}");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message, "template: page:2: missing value for if");
}

// A parser that recurses for each level could exhaust the stack here, so the limit has to be hit
// first and come back as an ordinary error. Parentheses and control blocks are reported with
// different messages, and each gets its own input.
TEST(Parse, DeepNestingIsRefusedNotOverflowed) {
  std::string parens(100000, '(');
  // The parentheses balance around a valid operand, leaving depth as the only reason to refuse.
  auto t = tmpl::Template::parse("", "{{" + parens + "1" + std::string(100000, ')') + "}}");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message, "template: :1: max expression depth exceeded");

  std::string ifs;
  // None of these blocks is closed. A parser that read to the end would report an unexpected EOF
  // instead, so the expected message also shows that the limit acts before the input runs out.
  for (int k = 0; k < 100000; ++k) ifs += "{{if 1}}";
  t = tmpl::Template::parse("", ifs);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message, "template: :1: max nesting depth exceeded");

  // Nesting a person would write is fine.
  std::string nested;
  // The parenthesis after each if is plain text outside the action. It is printed, and does not
  // add to expression depth.
  for (int k = 0; k < 50; ++k) nested += "{{if 1}}(";
  nested += "{{len ((((((.))))))}}";
  // Each closing parenthesis is written before its end, so it belongs to the same block as its
  // opening partner.
  for (int k = 0; k < 50; ++k) nested += "){{end}}";
  t = tmpl::Template::parse("", nested);
  ASSERT_TRUE(t.has_value()) << t.error().message;
  std::string out;
  ASSERT_TRUE(t->execute("abc", out).has_value());
  // The data is "abc", so len gives 3, wrapped in the 50 characters printed on the way in and the
  // 50 on the way out.
  EXPECT_EQ(out, std::string(50, '(') + "3" + std::string(50, ')'));
}

TEST(Parse, ElseWithChainsLikeElseIf) {
  // 0 counts as empty, so the first branch is skipped. The chained with then makes 5 the dot, and
  // one end closes the whole chain.
  auto t = tmpl::Template::parse("", "{{with 0}}a{{else with 5}}{{.}}{{else}}c{{end}}");
  ASSERT_TRUE(t.has_value()) << t.error().message;
  std::string out;
  // The data is empty, so the 5 in the output can only come from the chained with.
  ASSERT_TRUE(t->execute("", out).has_value());
  EXPECT_EQ(out, "5");
  // Only if chains with if, and with with with.
  EXPECT_FALSE(tmpl::Template::parse("", "{{if 0}}{{else with 1}}{{end}}").has_value());
}

}  // namespace
