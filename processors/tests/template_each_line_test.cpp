// "template-each-line" through the registry: the prompt, the per-line
// execution with readLines, and the failures at either step.

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace processors::test_support {
namespace {

// Its label, prompt and description are in the registry table (registry_test.cpp).

std::string apply(const std::string& tmpl, std::string_view text, const Context& ctx = {}) {
  return answered("template-each-line", tmpl, text, ctx);
}

TEST(TemplateEachLine, RewritesEachLine) {
  const struct {
    const char* tmpl;
    const char* text;
    const char* want;
  } cases[] = {
      {"{{len .}}", "a\nbb\nccc", "1\n2\n3"},
      {"{{.}}!", "one\ntwo\n", "one!\ntwo!"},  // no empty last line, no final break
      {"{{.}}!", "crlf\r\nends\r\n", "crlf!\nends!"},
      {"{{.}}", "", ""},                   // no lines, nothing executed
      {"x", "\n\n", "x\nx"},               // empty lines are lines
      {"{{.}}\n-", "a\nb", "a\n-\nb\n-"},  // printed line breaks stay
      {"{{printf \"%05d|%s\" (len .) .}}", "héllo\nw", "00006|héllo\n00001|w"},
      {"{{if eq . \"b\"}}B{{else}}{{.}}{{end}}", "a\nb\nc", "a\nB\nc"},
      {"{{$x := len .}}{{range $x}}*{{end}}", "ab\n\nabc", "**\n\n***"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(c.tmpl, c.text), c.want) << c.tmpl;
}

TEST(TemplateEachLine, ParseFailureFailsThePrompt) {
  auto filter = prepare("template-each-line", "{{.}");
  ASSERT_FALSE(filter.has_value());
  EXPECT_EQ(filter.error().message, "template: :1: bad character U+007D '}'");
  EXPECT_EQ(apply("{{len }", "x"), "<prompt error: template: :1: unexpected \"}\" in operand>");
  EXPECT_EQ(apply("{{if .}}open", "x"), "<prompt error: template: :1: unexpected EOF>");
  EXPECT_EQ(apply("{{len . ", "x"), "<prompt error: template: :1: unclosed action>");
}

TEST(TemplateEachLine, ExecutionFailureFailsTheWholeFilter) {
  EXPECT_EQ(apply("{{.Foo}}", "a\nb"),
            "<error: template: :1:2: executing \"\" at <.Foo>: can't evaluate field Foo in type string>");
  // A failure on a later line still fails everything.
  EXPECT_EQ(
      apply("{{index . 2}}", "abc\nab"),
      "<error: template: :1:2: executing \"\" at <index . 2>: error calling index: reflect: string index "
      "out of range>");
}

TEST(TemplateEachLine, OnePreparedFilterServesManySpans) {
  auto filter = prepare("template-each-line", "<{{.}}>");
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ((*filter)(Context{}, "a\nb")->output, "<a>\n<b>");
  EXPECT_EQ((*filter)(Context{}, "c")->output, "<c>");
}

TEST(TemplateEachLine, CancellationStopsARunawayLine) {
  Context ctx;
  ctx.cancel();
  EXPECT_EQ(apply("{{range 9000000000000000000}}{{end}}", "x", ctx), "<error: cancelled>");
}

}  // namespace
}  // namespace processors::test_support
