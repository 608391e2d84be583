/*
 * Checks the filters that produce text of their own instead of rewriting their input; their
 * results come back with append set, where the table-driven filters expect it unset.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "test_support.h"

namespace processors {
namespace {

TEST(LoremIpsum, AppendsTheParagraph) {
  auto r = test_support::runFilter("lorem-ipsum", "ignored");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->append);
  EXPECT_EQ(
      r->output,
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
      "labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris "
      "nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit "
      "esse cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt "
      "in culpa qui officia deserunt mollit anim id est laborum.");
  EXPECT_EQ(r->output.size(), 445u);
}

TEST(Uuid, VersionFourRandomAndDistinct) {
  // The fixed 4 is the version digit; the 8, 9, a or b that opens the fourth group carries the
  // variant bits.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto r = test_support::runFilter("uuid", "");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->append);
    EXPECT_TRUE(std::regex_match(r->output, shape)) << r->output;
    seen.insert(r->output);
  }
  // With 122 random bits in each value, a repeat by chance is not a practical concern.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace processors
