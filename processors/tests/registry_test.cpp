#include "processors/registry.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string_view>
#include <variant>

namespace processors {
namespace {

// The whole registry in its order: a new, removed, re-keyed or relabelled
// processor fails here until the table says so.
struct Row {
  std::string_view key;
  std::string_view label;
  std::string_view kind;    // "filter", "analyzer" or "prompted"
  std::string_view prompt;  // the question of a prompted processor
  std::string_view description;
};

constexpr Row kRegistry[] = {
    {"upper-case", "String: To Upper Case", "filter", "", ""},
    {"lower-case", "String: To Lower Case", "filter", "", ""},
    {"quote", "String: Quote", "filter", "", ""},
    {"unquote", "String: Unquote", "filter", "", ""},
    {"join-lines-with-commas", "Lines: Join with Commas", "filter", "", ""},
    {"join-lines-with-spaces", "Lines: Join with Spaces", "filter", "", ""},
    {"split-lines-on-commas", "Lines: Split on Commas", "filter", "", ""},
    {"join-lines-with-semicolons", "Lines: Join with Semicolons", "filter", "", ""},
    {"split-lines-on-semicolon", "Lines: Split on Semicolons", "filter", "", ""},
    {"trim-space", "Lines: Trim Spaces", "filter", "", ""},
    {"compact-json", "JSON: Compact", "filter", "", ""},
    {"format-json", "JSON: Format", "filter", "", ""},
    {"convert-json-to-yaml", "Convert: JSON to YAML", "filter", "", ""},
    {"convert-yaml-to-json", "Convert: YAML to JSON", "filter", "", ""},
    {"jwt-decode", "JWT: Decode", "filter", "", ""},
    {"base64-decode", "Base64: Decode", "filter", "", ""},
    {"base64-encode", "Base64: Encode", "filter", "", ""},
    {"lorem-ipsum", "Generate: Lorem Ipsum", "filter", "", ""},
    {"uuid", "Generate: UUID v4", "filter", "", ""},
    {"lines", "Lines: Count", "analyzer", "", ""},
    {"template-each-line", "Lines: Go Template\u2026", "prompted", "Template",
     "Evaluates the input as a Go template and replaces each line with the result."},
    {"tesk-each-line", "Lines: Tesk\u2026", "prompted", "Tesk Expression",
     "Transform each line as the result of a Tesk expression."},
    {"sort-lines-asc", "Lines: Sort A-Z", "filter", "", ""},
    {"sort-lines-desc", "Lines: Sort Z-A", "filter", "", ""},
    {"unique-lines", "Lines: Unique", "filter", "", ""},
    {"remove-blank-lines", "Lines: Remove Blank Lines", "filter", "", ""},
    {"keep-substring-matching", "Lines: Keep Substring Matching\u2026", "prompted", "Regular Expression",
     "Prompts for a regular expression, then replaces each line with the first matching substring, removing "
     "non-matching lines."},
};

TEST(Registry, HoldsExactlyTheTableInItsOrder) {
  const auto entries = textProcessors().entries();
  ASSERT_EQ(entries.size(), std::size(kRegistry));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TextProcessor& p = entries[i];
    const Row& want = kRegistry[i];
    SCOPED_TRACE(want.key);
    EXPECT_EQ(p.key, want.key);
    EXPECT_EQ(p.label, want.label);
    EXPECT_EQ(kindName(p.kind), want.kind);
    const auto* prompted = std::get_if<FilterWithArg>(&p.kind);
    EXPECT_EQ(prompted ? prompted->label : "", want.prompt);
    EXPECT_EQ(p.description, want.description);
  }
}

TEST(Registry, EveryEntryRunsSomethingAndHasAUniqueLabel) {
  std::set<std::string> labels;
  for (const auto& p : textProcessors().entries()) {
    const bool callable = std::visit(
        [](const auto& kind) {
          if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, FilterWithArg>) {
            return bool(kind.onConfirm);
          } else {
            return bool(kind);
          }
        },
        p.kind);
    EXPECT_TRUE(callable) << p.key;
    EXPECT_TRUE(labels.insert(p.label).second) << p.label;
    EXPECT_EQ(textProcessors().find(p.key), &p);
  }
}

TEST(Registry, LookupIsExact) {
  EXPECT_NE(textProcessors().find("upper-case"), nullptr);
  EXPECT_EQ(textProcessors().find("Upper-Case"), nullptr);
  EXPECT_EQ(textProcessors().find("upper"), nullptr);
  EXPECT_EQ(textProcessors().find(""), nullptr);
  const TextProcessor* p = textProcessors().find("split-lines-on-semicolon");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->label, "Lines: Split on Semicolons");
}

}  // namespace
}  // namespace processors
