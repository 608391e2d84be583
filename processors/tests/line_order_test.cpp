// Reordering, numbering and counting lines (line_order.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "test_support.h"

namespace processors::test_support {
namespace {

using Case = FilterCase;

// The line-break rule of every reordering processor: breaks as the text
// has them (the first kind throughout), a final one only when the text
// had one, nothing for an empty text.
INSTANTIATE_TEST_SUITE_P(
    LineOrder, FilterTable,
    ::testing::Values(
        Case{"reverse-lines", "a\nb\nc\n", "c\nb\na\n"}, Case{"reverse-lines", "a\nb\nc", "c\nb\na"},
        Case{"reverse-lines", "a\r\nb\r\n", "b\r\na\r\n"}, Case{"reverse-lines", "a\r\nb\nc", "c\r\nb\r\na"},
        Case{"reverse-lines", "", ""}, Case{"reverse-lines", "\n", "\n"},
        Case{"reverse-lines", "a\n\n", "\na\n"},
        Case{"reverse-lines", "a\rb\n", "a\rb\n"},  // a lone carriage return is not a break
        Case{"number-lines", "a\nb\n", "1. a\n2. b\n"},
        Case{"number-lines", "a\n\nb\nc\nd\ne\nf\ng\nh\ni",
             " 1. a\n 2. \n 3. b\n 4. c\n 5. d\n 6. e\n 7. f\n 8. g\n 9. h\n10. i"},
        Case{"number-lines", "x\r\ny", "1. x\r\n2. y"}, Case{"number-lines", "", ""},
        Case{"sort-lines-natural", "file10\nfile9\nFile1\nfile1\n", "File1\nfile1\nfile9\nfile10\n"},
        Case{"sort-lines-natural", "a01\na1\na001\na2\n", "a001\na01\na1\na2\n"},
        Case{"sort-lines-natural", "v1.10\nv1.9\nv1.9.1\n", "v1.9\nv1.9.1\nv1.10\n"},
        Case{"sort-lines-natural", "b\r\nÉ\r\né\r\na", "a\r\nb\r\nÉ\r\né"},
        Case{"sort-lines-natural", "x100000000000000000000\nx99999999999999999999\n",
             "x99999999999999999999\nx100000000000000000000\n"},
        Case{"sort-lines-by-length", "ccc\na\nbb\nd\n", "a\nd\nbb\nccc\n"},
        Case{"sort-lines-by-length", "ab\né\n", "é\nab\n"},  // characters, not bytes
        Case{"sort-lines-numerically", "10 x\n9 y\n-1\nnone\n2.5e1\n.5\n+3\nlast\n",
             "none\nlast\n-1\n.5\n+3\n9 y\n10 x\n2.5e1\n"},
        Case{"sort-lines-numerically", "  3\n\t2\n1e\n1e+\n", "1e\n1e+\n\t2\n  3\n"},
        Case{"sort-lines-numerically", "-\n.\n+.e1\n1\n", "-\n.\n+.e1\n1\n"},
        Case{"sort-lines-numerically", "2\n1e999\n-1e999\n", "-1e999\n2\n1e999\n"},
        Case{"count-duplicate-lines", "b\na\nb\nc\na\nb\n", "3 b\n2 a\n1 c\n"},
        Case{"count-duplicate-lines", "x\r\ny\r\ny\r\nx\r\nz", "2 x\r\n2 y\r\n1 z"},
        Case{"count-duplicate-lines", "a\na\na\na\na\na\na\na\na\na\nb", "10 a\n 1 b"},
        Case{"count-duplicate-lines", "a\r\na\n", "2 a\r\n"},  // the same line whatever its break
        Case{"count-duplicate-lines", "", ""}),
    filterCaseName);

TEST(LineOrder, ShuffleIsAPermutationInEveryOrder) {
  // Six orders of three lines, each seen in 6000 shuffles; a fair shuffle
  // gives each about 1000 times, and one biased enough to matter far
  // fewer or far more.
  std::map<std::string, int> seen;
  for (int i = 0; i < 6000; ++i) ++seen[filtered("shuffle-lines", "a\nb\nc\n")];
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, count] : seen) {
    std::string sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "\n\n\nabc") << order;
    EXPECT_GT(count, 800) << order;
    EXPECT_LT(count, 1200) << order;
  }
  for (int i = 0; i < 20; ++i) {
    const std::string two = filtered("shuffle-lines", "x\r\ny");
    EXPECT_TRUE(two == "x\r\ny" || two == "y\r\nx") << two;
  }
}

}  // namespace
}  // namespace processors::test_support
