// Execution: a table per construct with its output, the error shapes of
// failed executions, integer ranges with break and continue, and the guards
// against runaway templates.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "run_template.h"
#include "template/template.h"

namespace {

// One table row: a template, the string it runs on and the exact text expected from run, which is
// either the output or an error text.
struct Case {
  const char* tmpl;
  const char* data;
  const char* want;
  // The two-argument form runs on "hello". Many expectations rely on that, such as 5 for {{len .}}
  // and 101, the byte 'e', for {{index . 1}}.
  Case(const char* t, const char* w) : tmpl(t), data("hello"), want(w) {}
  // The data sits between the template and the expected text, so adding it to a row moves the
  // expectation to third place.
  Case(const char* t, const char* d, const char* w) : tmpl(t), data(d), want(w) {}
};

using tmpl::test_support::run;

// Runs whole templates from parsing to output. Strings are measured and indexed in bytes: for
// "héllo", len gives 6, index 1 gives 195, the first byte of é, and slice 1 3 gives both bytes of
// é. A piped value becomes the last argument, so "x" piped into printf "%s-%s" "y" prints y-x.
TEST(Exec, ConstructsProduceTheirOutput) {
  // Some rows differ by one character on purpose. Declaring $x with := inside an if makes a new
  // variable and prints 21, while assigning with = changes the outer one and prints 22. {{- 3}}
  // trims the space before it, but {{-3}} is the number minus three. A second define whose body is
  // only white space leaves the first body in place.
  const Case cases[] = {
      {R"~({{.}})~", R"~(hello)~"},
      {R"~(plain text)~", R"~(plain text)~"},
      {R"~({{"a\tb"}}|{{`a\tb`}}|{{"\x41\101\u00e9"}}|{{"\xff" | len}})~", R"~(a	b|a\tb|AAé|1)~"},
      {R"~({{1.0}}|{{1e3}}|{{0x10}}|{{0o17}}|{{017}}|{{0b101}}|{{1_000}}|{{0x1p4}}|{{-5}}|{{+5}}|{{.5}}|{{1.}})~",
       R"~(1|1000|16|15|15|5|1000|16|-5|5|0.5|1)~"},
      {R"~({{'a'}}|{{'\n'}}|{{'\x41'}}|{{'\u00e9'}}|{{'\''}}|{{printf "%v" '\U0001F600'}})~",
       R"~(97|10|65|233|39|128512)~"},
      {R"~({{3i}}|{{1+2i}}|{{0i}}|{{true}}|{{false}}|{{9223372036854775807}})~",
       R"~((0+3i)|(1+2i)|(0+0i)|true|false|9223372036854775807)~"},
      {R"~({{len .}}|{{index . 1}}|{{slice . 1 3}}|{{slice . 2}}|{{slice .}}|{{index .}})~",
       R"~(5|101|el|llo|hello|hello)~"},
      {R"~({{len .}}|{{index . 1}}|{{slice . 1 3}})~", R"~(héllo)~", R"~(6|195|é)~"},
      {R"~({{and 1 0 2}}|{{and 1 2}}|{{or 0 "" 3}}|{{or 0 ""}}|{{and 1 nil}})~", R"~(0|2|3||<no value>)~"},
      {R"~({{"a" | and}}|{{0 | or 0}}|{{1 | and 0}})~", R"~(a|0|0)~"},
      {R"~({{not 0}}|{{not .}}|{{not ""}}|{{not nil}})~", R"~(true|false|true|true)~"},
      {R"~({{eq 1 1}}|{{eq 1 2 3 1}}|{{eq "a" "a"}}|{{eq . "hello"}}|{{eq 1.5 1.5}}|{{eq true true}}|{{eq 1i 1i}}|{{eq nil nil}})~",
       R"~(true|true|true|true|true|true|true|true)~"},
      {R"~({{ne 1 2}}|{{lt 1 2}}|{{le 2 2}}|{{gt "b" "a"}}|{{ge 1.5 2.5}}|{{lt "B" "a"}})~",
       R"~(true|true|true|true|false|true)~"},
      {R"~({{eq (index . 0) 104}}|{{lt (index . 0) 200}}|{{lt -1 (index . 0)}}|{{gt (index . 0) -1}}|{{eq 104 (index . 0)}})~",
       R"~(true|true|true|true|true)~"},
      {R"~({{html "<a href=\"x\">'&'</a>"}}|{{html 1 2 "x"}}|{{html "a" "b"}}|{{html nil}}|{{html "\x00"}})~",
       R"~(&lt;a href=&#34;x&#34;&gt;&#39;&amp;&#39;&lt;/a&gt;|1 2x|ab|&lt;no value&gt;|�)~"},
      {R"~({{js "a'b\"c\\d\n\t<>&=é\u2028"}}|{{js 1 2}}|{{js nil}})~",
       R"~(a\'b\"c\\d\u000A\u0009\u003C\u003E\u0026\u003Dé\u2028|1 2|\u003Cno value\u003E)~"},
      {R"~({{urlquery "a b&c=d/é~._-"}}|{{urlquery 1 "x"}}|{{urlquery nil 1}})~",
       R"~(a+b%26c%3Dd%2F%C3%A9~._-|1x|%3Cno+value%3E1)~"},
      {R"~({{. | len}}|{{. | printf "%s!"}}|{{"x" | printf "%s-%s" "y"}}|{{. | html | len}}|{{index . 1 | printf "%c"}})~",
       R"~(5|hello!|y-x|5|e)~"},
      {R"~({{. | len | printf "%d-%s" 1}})~", R"~(1-%!s(int=5))~"},
      {R"~({{$x := 5}}{{$x}}{{$x = 6}}{{$x}}|{{$}}|{{$ | len}})~", R"~(56|hello|5)~"},
      {R"~({{$x := 1}}{{if true}}{{$x := 2}}{{$x}}{{end}}{{$x}})~", R"~(21)~"},
      {R"~({{$x := 1}}{{if true}}{{$x = 2}}{{$x}}{{end}}{{$x}})~", R"~(22)~"},
      {R"~({{if $x := 3}}{{$x}}{{else}}{{$x}}{{end}}|{{if $x := 0}}{{$x}}{{else}}{{$x}}{{end}})~",
       R"~(3|0)~"},
      {R"~({{$x := len .}}{{$x | printf "%d"}}|{{$x := 1 | print}}{{$x}}|{{print ($x := 1) $x}})~",
       R"~(5|1|1 1)~"},
      {R"~({{if 0}}a{{else}}b{{end}}|{{if 1}}a{{else}}b{{end}}|{{if .}}dot{{end}}|{{if ""}}x{{end}})~",
       R"~(b|a|dot|)~"},
      {R"~({{if 0}}a{{else if 1}}b{{else}}c{{end}}|{{if 0}}a{{else if 0}}b{{else if ""}}c{{else}}d{{end}})~",
       R"~(b|d)~"},
      {R"~({{if and . (lt (len .) 10)}}short{{else}}long{{end}})~", R"~(short)~"},
      {R"~({{with .}}[{{.}}]{{end}}|{{with ""}}x{{else}}empty{{end}}|{{with $x := len .}}{{$x}}{{.}}{{end}})~",
       R"~([hello]|empty|55)~"},
      {R"~({{define "x"}}X{{.}}X{{end}}{{template "x" "arg"}}|{{template "x"}}|{{template "x" .}})~",
       R"~(XargX|X<no value>X|XhelloX)~"},
      {R"~({{block "b" .}}[{{.}}]{{end}}|{{template "b" "z"}})~", R"~([hello]|[z])~"},
      {R"~({{define "a"}}1{{end}}{{define "a"}} {{end}}{{template "a"}})~", R"~(1)~"},
      {R"~({{define ""}}body{{end}})~", R"~(body)~"},
      {R"~({{define "list"}}{{.}};{{end}}{{template "list" 1}}{{template "list" 2.5}}{{template "list" (printf "%q" .)}})~",
       R"~(1;2.5;"hello";)~"},
      {R"~(a  {{- . -}}  b|a  {{- .}}  b|a  {{. -}}  b|a {{- 3}} b|a {{-3}} b|a {{3 -}} b)~",
       R"~(ahellob|ahello  b|a  hellob|a3 b|a -3 b|a 3b)~"},
      {R"~(a

  {{- . -}}

  b)~",
       R"~(ahellob)~"},
      {R"~({{/* a comment */}}x{{/* c */ -}}  y|{{- /* x */ -}}  z)~", R"~(xy|z)~"},
      {R"~(  a  {{- /* x */ -}}  b)~", R"~(  ab)~"},
      {R"~({{print 1 | print 2}}|{{(print 1) | print 2}}|{{(len .) | printf "%d"}})~", R"~(21|21|5)~"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
  // template shows which row failed.
  for (const auto& c : cases) EXPECT_EQ(run(c.tmpl, c.data), c.want) << c.tmpl;
}

// Pins the full error text: line, column, the template being executed, the node and the reason.
// Lines count from 1 and columns from 0, in bytes, so {{.Foo}} fails at 1:2. In the row with 25
// accented letters, 10 bytes come before them, they take 50, and the closing quote and space take
// 2, which gives column 62.
TEST(Exec, FailuresNameLineColumnAndNode) {
  // The node shown depends on the kind of failure. A wrong number of arguments names just the
  // function, as <len> for {{len}}, while an error raised by the function's own work names the
  // whole command, as <len 3>. A piped value counts as an argument, so {{1 | not 2}} is reported
  // as two. For a field chain the column is that of its last field, which puts {{.Foo.Bar}} at 6.
  const struct {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {R"~({{.Foo}})~",
       R"~(template: :1:2: executing "" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{.Foo.Bar}})~",
       R"~(template: :1:6: executing "" at <.Foo.Bar>: can't evaluate field Foo in type string)~"},
      {R"~({{$.Foo}})~",
       R"~(template: :1:3: executing "" at <$.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{$x := 1}}{{$x.Foo}})~",
       R"~(template: :1:15: executing "" at <$x.Foo>: can't evaluate field Foo in type int)~"},
      {R"~({{(print "x").Foo}})~",
       R"~(template: :1:9: executing "" at <"x">: can't evaluate field Foo in type string)~"},
      {R"~({{(len .).Foo}})~",
       R"~(template: :1:7: executing "" at <.>: can't evaluate field Foo in type int)~"},
      {R"~({{print .x.y}})~",
       R"~(template: :1:10: executing "" at <.x.y>: can't evaluate field x in type string)~"},
      {R"~(x
{{.}}
  {{ print 1 | .Foo }})~",
       R"~(template: :3:15: executing "" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{ print "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" .Foo }})~",
       R"~(template: :1:52: executing "" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{ print "ééééééééééééééééééééééééé" .Foo }})~",
       R"~(template: :1:62: executing "" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{define "a"}}{{.Foo}}{{end}}{{template "a" .}})~",
       R"~(template: :1:16: executing "a" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~(line1
{{define "a"}}
{{.Foo}}{{end}}{{template "a" .}})~",
       R"~(template: :3:2: executing "a" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{template "y"}})~",
       R"~(template: :1:11: executing "" at <{{template "y"}}>: template "y" not defined)~"},
      {R"~({{nil}})~", R"~(template: :1:2: executing "" at <nil>: nil is not a command)~"},
      {R"~({{. 1}})~", R"~(template: :1:2: executing "" at <.>: can't give argument to non-function .)~"},
      {R"~({{1 2}})~", R"~(template: :1:2: executing "" at <1>: can't give argument to non-function 1)~"},
      {R"~({{len |}})~",
       R"~(template: :1:2: executing "" at <len>: wrong number of args for len: want 1 got 0)~"},
      {R"~({{$x := 1}}{{$x 1}})~",
       R"~(template: :1:13: executing "" at <$x>: can't give argument to non-function $x)~"},
      {R"~({{$x = 6}})~", R"~(template: :1:7: executing "" at <6>: undefined variable: $x)~"},
      {R"~({{9223372036854775808}})~",
       R"~(template: :1:2: executing "" at <9223372036854775808>: 9223372036854775808 overflows int)~"},
      {R"~({{print 9223372036854775808}})~",
       R"~(template: :1:8: executing "" at <9223372036854775808>: 9223372036854775808 overflows int)~"},
      {R"~({{index . 5}})~",
       R"~(template: :1:2: executing "" at <index . 5>: error calling index: reflect: string index out of range)~"},
      {R"~({{index . 1 2}})~",
       R"~(template: :1:2: executing "" at <index . 1 2>: error calling index: can't index item of type uint8)~"},
      {R"~({{index . -1}})~",
       R"~(template: :1:2: executing "" at <index . -1>: error calling index: index out of range: -1)~"},
      {R"~({{index . "a"}})~",
       R"~(template: :1:2: executing "" at <index . "a">: error calling index: cannot index slice/array with type string)~"},
      {R"~({{index nil 1}})~",
       R"~(template: :1:2: executing "" at <index nil 1>: error calling index: index of untyped nil)~"},
      {R"~({{index . nil}})~",
       R"~(template: :1:2: executing "" at <index . nil>: error calling index: cannot index slice/array with nil)~"},
      {R"~({{slice . 3 1}})~",
       R"~(template: :1:2: executing "" at <slice . 3 1>: error calling slice: invalid slice index: 3 > 1)~"},
      {R"~({{slice . 1 2 3}})~",
       R"~(template: :1:2: executing "" at <slice . 1 2 3>: error calling slice: cannot 3-index slice a string)~"},
      {R"~({{slice . 1 2 3 4}})~",
       R"~(template: :1:2: executing "" at <slice . 1 2 3 4>: error calling slice: too many slice indexes: 4)~"},
      {R"~({{slice . 9}})~",
       R"~(template: :1:2: executing "" at <slice . 9>: error calling slice: index out of range: 9)~"},
      {R"~({{slice nil}})~",
       R"~(template: :1:2: executing "" at <slice nil>: error calling slice: slice of untyped nil)~"},
      {R"~({{call . 1}})~",
       R"~(template: :1:2: executing "" at <call . 1>: error calling call: non-function of type string)~"},
      {R"~({{call nil}})~",
       R"~(template: :1:2: executing "" at <call nil>: error calling call: call of nil)~"},
      {R"~({{len 3}})~", R"~(template: :1:2: executing "" at <len 3>: error calling len: len of type int)~"},
      {R"~({{len}})~",
       R"~(template: :1:2: executing "" at <len>: wrong number of args for len: want 1 got 0)~"},
      {R"~({{len . .}})~",
       R"~(template: :1:2: executing "" at <len>: wrong number of args for len: want 1 got 2)~"},
      {R"~({{len nil}})~",
       R"~(template: :1:2: executing "" at <len nil>: error calling len: reflect: call of reflect.Value.Type on zero Value)~"},
      {R"~({{1 | len}})~", R"~(template: :1:6: executing "" at <len>: error calling len: len of type int)~"},
      {R"~({{and}})~",
       R"~(template: :1:2: executing "" at <and>: wrong number of args for and: want at least 1 got 0)~"},
      {R"~({{eq 1 1.0}})~",
       R"~(template: :1:2: executing "" at <eq 1 1.0>: error calling eq: incompatible types for comparison)~"},
      {R"~({{eq 1 "a"}})~",
       R"~(template: :1:2: executing "" at <eq 1 "a">: error calling eq: incompatible types for comparison)~"},
      {R"~({{eq .}})~",
       R"~(template: :1:2: executing "" at <eq .>: error calling eq: missing argument for comparison)~"},
      {R"~({{ne 1}})~",
       R"~(template: :1:2: executing "" at <ne>: wrong number of args for ne: want 2 got 1)~"},
      {R"~({{lt 1 2 3}})~",
       R"~(template: :1:2: executing "" at <lt>: wrong number of args for lt: want 2 got 3)~"},
      {R"~({{lt true false}})~",
       R"~(template: :1:2: executing "" at <lt true false>: error calling lt: invalid type for comparison)~"},
      {R"~({{lt 1i 2i}})~",
       R"~(template: :1:2: executing "" at <lt 1i 2i>: error calling lt: invalid type for comparison)~"},
      {R"~({{lt 1 "a"}})~",
       R"~(template: :1:2: executing "" at <lt 1 "a">: error calling lt: incompatible types for comparison)~"},
      {R"~({{lt nil 1}})~",
       R"~(template: :1:2: executing "" at <lt nil 1>: error calling lt: invalid type for comparison)~"},
      {R"~({{printf}})~",
       R"~(template: :1:2: executing "" at <printf>: wrong number of args for printf: want at least 1 got 0)~"},
      {R"~({{printf 1}})~", R"~(template: :1:9: executing "" at <1>: expected string; found 1)~"},
      {R"~({{printf nil}})~", R"~(template: :1:9: executing "" at <nil>: cannot assign nil to string)~"},
      {R"~({{printf (len .)}})~",
       R"~(template: :1:14: executing "" at <.>: wrong type for value; expected string; got int)~"},
      {R"~({{len . | printf}})~",
       R"~(template: :1:10: executing "" at <printf>: wrong type for value; expected string; got int)~"},
      {R"~({{printf .Foo}})~",
       R"~(template: :1:9: executing "" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{"x" | .Foo}})~",
       R"~(template: :1:8: executing "" at <.Foo>: can't evaluate field Foo in type string)~"},
      {R"~({{1 | not 2}})~",
       R"~(template: :1:6: executing "" at <not>: wrong number of args for not: want 1 got 2)~"},
      {R"~({{range .}}{{end}})~", R"~(template: :1:8: executing "" at <.>: range can't iterate over hello)~"},
      {R"~({{range $i, $e := .}}{{end}})~",
       R"~(template: :1:18: executing "" at <.>: range can't iterate over hello)~"},
      {R"~({{range 1.5}}{{end}})~",
       R"~(template: :1:8: executing "" at <1.5>: range can't iterate over 1.5)~"},
      {R"~({{le 3.14159 (or nil)}})~",
       R"~(template: :1:2: executing "" at <le 3.14159 (or nil)>: error calling le: invalid type for comparison)~"},
      {R"~({{printf (or nil)}})~",
       R"~(template: :1:13: executing "" at <nil>: invalid value; expected string)~"},
  };
  // The rows carry no data and use run's default, which has to be "hello" for the range rows to
  // match. The EXEC prefix is what run puts before an execution error, and it is added here once
  // for the whole table.
  for (const auto& c : cases) EXPECT_EQ(run(c.tmpl), std::string("EXEC ") + c.want) << c.tmpl;
}

// Execution appends to the caller's string as it goes and does not roll back on failure, so a
// caller that wants all or nothing must discard the partial text itself.
TEST(Exec, FailureKeepsOutputWrittenBefore) {
  auto t = tmpl::Template::parse("", "before {{.Foo}} after");
  ASSERT_TRUE(t.has_value());
  // Starting with text already in the string shows that execute neither clears nor overwrites what
  // the caller had.
  std::string out = "kept:";
  auto r = t->execute("x", out);
  ASSERT_FALSE(r.has_value());
  // The text before the failing action is present and " after" is not, because execution stops at
  // the first error.
  EXPECT_EQ(out, "kept:before ");

  // A print call that fails in its arguments writes nothing of its own.
  t = tmpl::Template::parse("", "a{{printf \"%s%s\" . (len 1)}}b");
  ASSERT_TRUE(t.has_value());
  // Needed because execute appends; otherwise the text from the first half would still be in
  // front.
  out.clear();
  ASSERT_FALSE(t->execute("x", out).has_value());
  EXPECT_EQ(out, "a");
}

// An integer n yields 0 up to n - 1, both as the dot and as the loop variable, and zero or a
// negative number runs the else branch. Expected failures sit in the same table as outputs, so
// these rows spell out the EXEC prefix themselves.
TEST(Exec, RangeOverIntegers) {
  // With 6, the loop prints 0, skips 1 through continue, prints 2 and 3, and breaks at 4, giving
  // 023. In the nested row, break leaves only the inner loop, so the outer one still reaches 1.
  // Ranging with = writes to the outer $i, which keeps its last value, 2. Ranging over a byte
  // yields bytes, which is why %T prints uint8.
  const Case cases[] = {
      {"{{range 3}}{{.}}{{end}}", "012"},
      {"{{range $i := 3}}{{$i}},{{end}}", "0,1,2,"},
      {"{{range 0}}x{{else}}none{{end}}|{{range -2}}x{{else}}neg{{end}}", "none|neg"},
      {"{{range $i := 6}}{{if eq $i 4}}{{break}}{{end}}{{if eq $i 1}}{{continue}}{{end}}{{$i}}{{end}}",
       "023"},
      {"{{range $i := 2}}{{range 3}}{{if eq . 1}}{{break}}{{end}}{{$i}}{{.}} {{end}}{{end}}", "00 10 "},
      {"{{$x := 0}}{{range $i := 4}}{{$x = $i}}{{end}}{{$x}}", "3"},
      {"{{$i := 9}}{{range $i = 3}}{{end}}{{$i}}", "2"},
      {"{{range (len .)}}{{$y := .}}{{end}}{{range index . 0 | len | not | not}}{{end}}",
       "EXEC template: :1:55: executing \"\" at <len>: error calling len: len of type uint8"},
      {"{{range (index . 0)}}{{if ge . 2}}{{break}}{{end}}{{printf \"%T\" .}} {{end}}", "uint8 uint8 "},
      {"{{range $i, $e := 3}}{{end}}",
       "EXEC template: :1:18: executing \"\" at <3>: can't use 3 to iterate over more than one variable"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.tmpl, c.data), c.want) << c.tmpl;
}

// A template that calls itself without end must finish with an ordinary error instead of
// exhausting the native stack.
TEST(Exec, RecursionStopsAtTheDepthLimit) {
  // The error names the call inside "x", not the first call from the main text. Column 25 is the
  // template name in that inner call: 14 bytes of define, then 11 up to the quote.
  EXPECT_EQ(run("{{define \"x\"}}{{template \"x\" .}}{{end}}{{template \"x\" .}}"),
            "EXEC template: :1:25: executing \"x\" at <{{template \"x\" .}}>: exceeded maximum template "
            "depth (1000)");
  // Nesting inside each level counts too, so deep bodies cannot add up past the stack.
  std::string body;
  // Each level of "r" now holds 200 nested ifs, so a limit that counted template calls alone would
  // allow 1000 * 200 = 200,000 nested blocks.
  for (int k = 0; k < 200; ++k) body += "{{if 1}}";
  body += "{{template \"r\" .}}";
  // Closes exactly as many blocks as were opened above; the two loop counts have to change
  // together or the template no longer parses.
  for (int k = 0; k < 200; ++k) body += "{{end}}";
  // The joined string is a temporary, but it lives until the end of the full expression, so the
  // pointer stays valid during the call.
  std::string r = run(("{{define \"r\"}}" + body + "{{end}}{{template \"r\" .}}").c_str());
  // The position and node depend on the generated body, so only the fixed part of the message is
  // looked for.
  EXPECT_NE(r.find("exceeded maximum template depth (1000)"), std::string::npos) << r;
}

// Checks two ways to stop a template that is valid but runs too long or writes too much. Both must
// come back as errors through the result, not as exceptions or a silent cut.
TEST(Exec, OutputLimitAndCancellation) {
  // Unlimited, this would write 1000 * 10 = 10,000 bytes, far past the 100 allowed below.
  auto t = tmpl::Template::parse("", "{{range 1000}}0123456789{{end}}");
  ASSERT_TRUE(t.has_value());
  tmpl::Runner small(*t, tmpl::Limits{.maxOutputBytes = 100});
  std::string out;
  auto r = small.execute("", out);
  // ASSERT is needed here because the next line reads r.error(), which requires that the result
  // holds an error.
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("output exceeds 100 bytes"), std::string::npos) << r.error().message;

  // The flag is set before execution begins, so the outcome depends on neither a second thread nor
  // timing.
  std::atomic<bool> cancel{true};
  // The count still fits in a signed 64-bit integer, whose maximum is about 9.22e18. The body is
  // empty and writes nothing, so no output limit could end this loop; the flag has to be noticed
  // while iterating, or the test would in effect hang.
  auto forever = tmpl::Template::parse("", "{{range 9000000000000000000}}{{end}}");
  ASSERT_TRUE(forever.has_value());
  tmpl::Runner runner(*forever, tmpl::Limits{.cancel = &cancel});
  out.clear();
  r = runner.execute("", out);
  ASSERT_FALSE(r.has_value());
  // Unlike other execution errors, this one carries no line, column or node, so the whole message
  // can be compared.
  EXPECT_EQ(r.error().message, "template: execution cancelled");
}

// One runner serves many inputs in a row. String values are views into storage such as the
// runner's arena, so leftovers from an earlier line, or storage reused too early within one run,
// would show up as wrong text here.
TEST(Exec, RunnerReusesMemoryWithoutMixingLines) {
  auto t =
      tmpl::Template::parse("", "{{$a := printf \"<%s>\" .}}{{$b := print . .}}{{html $a}}{{$b}}{{len $b}}");
  ASSERT_TRUE(t.has_value());
  tmpl::Runner runner(*t);
  // The lengths jump from 1 to 5000 to 0 to 5 to 2 bytes, so short and empty lines follow a long
  // one. None contains a character that html escapes, which keeps the expected text simple.
  const std::vector<std::string> lines = {"a", std::string(5000, 'x'), "", "short", "é"};
  // The second round repeats the lines after the runner has already handled the longest one.
  for (int round = 0; round < 2; ++round) {
    for (const auto& line : lines) {
      std::string out;
      ASSERT_TRUE(runner.execute(line, out).has_value());
      // For "a" this is &lt;a&gt;aa2. print puts no space between two strings, so $b is the line
      // twice and its length is twice the line's byte count; "é" therefore ends in 4.
      EXPECT_EQ(out, "&lt;" + line + "&gt;" + line + line + std::to_string(2 * line.size()));
    }
  }
}

// One parsed template is shared by four threads at once, while each thread builds a runner of its
// own.
TEST(Exec, OneTemplateManyThreads) {
  auto t = tmpl::Template::parse("", "{{printf \"%05d|%s\" (len .) .}}");
  ASSERT_TRUE(t.has_value());
  // Sized before the threads start and not resized later, so each thread can write to its own
  // element without a lock.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < results.size(); ++k) {
    // k is captured by value because the loop goes on changing it while the thread runs. The rest
    // is captured by reference, which holds because the threads are joined before those locals go
    // away.
    threads.emplace_back([&, k] {
      tmpl::Runner runner(*t);
      for (int i = 0; i < 2000; ++i) {
        std::string out;
        // A gtest ASSERT would only leave the lambda, so a failed run simply ends the thread, and
        // the comparison below looks at what was stored.
        if (!runner.execute(std::string(k + 1, 'z'), out)) return;
        results[k] = out;
      }
    });
  }
  // Joining must come before the results are read, and a std::thread destroyed while still
  // joinable terminates the program.
  for (auto& th : threads) th.join();
  for (std::size_t k = 0; k < results.size(); ++k) {
    // Each thread uses its own length and text, so mixed-up state would be visible: k = 0 expects
    // 00001|z and k = 3 expects 00004|zzzz. The four literal zeros fit %05d only while the lengths
    // have one digit.
    EXPECT_EQ(results[k], "0000" + std::to_string(k + 1) + "|" + std::string(k + 1, 'z'));
  }
}

}  // namespace
