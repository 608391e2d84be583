// The natural order (transforms/natural_order.h): a table of pairs, and
// the properties of a total order on random texts.

#include "transforms/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(NaturalOrder, Pairs) {
  struct Pair {
    const char* before;
    const char* after;
  };
  // Digit runs compare by value (9 before 10, 010 before 11). At equal value more leading zeros
  // come first: a001, a01, a1. Letter case only breaks ties, so A1 precedes a1, yet a1 precedes
  // B1. The twenty-digit run exceeds 64 bits, so converting runs to a built-in integer would not
  // do.
  const Pair pairs[] = {
      {"file9", "file10"},
      {"file010", "file11"},
      {"a001", "a01"},
      {"a01", "a1"},
      {"A1", "a1"},
      {"a1", "B1"},
      {"v1.9", "v1.9.1"},
      {"v1.9.1", "v1.10"},
      {"x", "x0"},
      {"-", "0"},
      {"9", "a"},
      {"\u00c9", "\u00e9"},
      {"z", "\u00e9"},
      {"Stra\u00dfe", "stra\u00dfe"},
      {"99999999999999999999", "100000000000000000000"},
      {"\u03c3", "\u03c2x"},  // final sigma folds as sigma
  };
  for (const Pair& p : pairs) {
    // Both directions are checked, so a comparison that ignores the order of its arguments fails.
    EXPECT_LT(transforms::compareNaturally(p.before, p.after), 0) << p.before << " < " << p.after;
    EXPECT_GT(transforms::compareNaturally(p.after, p.before), 0) << p.after << " > " << p.before;
  }
  EXPECT_EQ(transforms::compareNaturally("", ""), 0);
  EXPECT_EQ(transforms::compareNaturally("a10b", "a10b"), 0);
}

TEST(NaturalOrder, IsATotalOrderConsistentWithEquality) {
  // The fixed seed draws the same texts on every run, which makes a failure repeatable.
  std::mt19937 rng(28);
  // Pieces can join into one digit run, such as "0" and "01" into "001". "\xff" never occurs in
  // valid UTF-8.
  const char* const parts[] = {"a",  "A", "b", "0", "00", "1", "01", "9",
                               "10", "é", "É", "-", ".",  " ", "ß",  "\xff"};
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string t;
    // Zero to four pieces, so empty texts and duplicates turn up among the 400.
    for (auto n = rng() % 5; n > 0; --n) t += parts[rng() % std::size(parts)];
    texts.push_back(t);
  }
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      const int ab = transforms::compareNaturally(a, b), ba = transforms::compareNaturally(b, a);
      ASSERT_EQ((ab < 0), (ba > 0)) << a << " vs " << b;
      // Only identical texts may tie: "a1" and "a01" have equal value but must still differ.
      ASSERT_EQ(ab == 0, a == b) << a << " vs " << b;
    }
  }
  // Sorting with it is consistent: every neighbour pair in order, and
  // transitivity holds on every triple of a sample.
  std::sort(texts.begin(), texts.end(), transforms::naturallyBefore);
  // Duplicates sit side by side after the sort, hence less or equal.
  for (std::size_t i = 1; i < texts.size(); ++i)
    ASSERT_LE(transforms::compareNaturally(texts[i - 1], texts[i]), 0);
  // Ordered neighbours imply ordered distant texts only if the comparison is transitive, so
  // distant pairs are compared directly. The strides keep the number of triples small.
  for (std::size_t i = 0; i + 2 < texts.size(); i += 3) {
    for (std::size_t j = i + 1; j < texts.size(); j += 37) {
      for (std::size_t k = j + 1; k < texts.size(); k += 41)
        ASSERT_LE(transforms::compareNaturally(texts[i], texts[k]), 0)
            << texts[i] << " " << texts[j] << " " << texts[k];
    }
  }
}

}  // namespace
