#include "processors/registry.h"

#include <gtest/gtest.h>

#include <set>

namespace processors {
namespace {

TEST(Registry, EveryEntryHasExactlyOneKindAndAUniqueLabel) {
  std::set<std::string> labels;
  for (const auto& entry : textProcessors().entries()) {
    const auto& p = entry.processor;
    EXPECT_EQ(int(bool(p.Filter)) + int(bool(p.Analyze)) + int(p.WithArg != nullptr), 1) << entry.key;
    EXPECT_TRUE(labels.insert(p.Label).second) << p.Label;
    EXPECT_EQ(textProcessors().find(entry.key), &p);
  }
}

TEST(Registry, LookupIsExact) {
  EXPECT_NE(textProcessors().find("upper-case"), nullptr);
  EXPECT_EQ(textProcessors().find("Upper-Case"), nullptr);
  EXPECT_EQ(textProcessors().find("upper"), nullptr);
  EXPECT_EQ(textProcessors().find(""), nullptr);
  EXPECT_EQ(textProcessors().find("split-lines-on-semicolon")->Label, "Lines: Split on Semicolons");
}

}  // namespace
}  // namespace processors
