#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "run_filter.h"

namespace processors {
namespace {

TEST(LoremIpsum, AppendsTheParagraph) {
  auto r = testing::runFilter("lorem-ipsum", "ignored");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Append);
  EXPECT_EQ(r->Output.size(), 445u);
  EXPECT_TRUE(r->Output.starts_with("Lorem ipsum dolor sit amet, consectetur"));
  EXPECT_TRUE(r->Output.ends_with("mollit anim id est laborum."));
}

TEST(Uuid, VersionFourRandomAndDistinct) {
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto r = testing::runFilter("uuid", "");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Append);
    EXPECT_TRUE(std::regex_match(r->Output, shape)) << r->Output;
    seen.insert(r->Output);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace processors
