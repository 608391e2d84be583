// The one test of the filter tables; the cases live beside the other tests
// of their filters (line_filters_test.cpp, structured_filters_test.cpp).

#include "test_support.h"

namespace processors::test_support {
namespace {

TEST_P(FilterTable, RewritesAsExpected) {
  const FilterCase& c = GetParam();
  auto r = runFilter(c.key, c.input);
  EXPECT_EQ(r ? r->output : "<error: " + r.error().message + ">", c.output);
  if (r) {
    EXPECT_FALSE(r->append);
  }
}

}  // namespace
}  // namespace processors::test_support
