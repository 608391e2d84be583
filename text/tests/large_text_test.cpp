#include "text/large_text.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// Sizes on both sides of the point where huge pages are asked for, and
// ones that end inside a huge page.
TEST(LargeText, CopiesHoldTheTextWhole) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{4} << 20, (std::size_t{9} << 20) + 7}) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 131 % 251);
    const std::string copy = largeCopy(text);
    EXPECT_EQ(copy, text) << size;
  }
}

TEST(LargeText, ReservingKeepsWhatTheStringHolds) {
  std::string text = "kept";
  reserveLarge(text, std::size_t{6} << 20);
  EXPECT_GE(text.capacity(), std::size_t{6} << 20);
  EXPECT_EQ(text, "kept");
  text.append(std::size_t{6} << 20, 'x');
  EXPECT_EQ(text.size(), (std::size_t{6} << 20) + 4);
  EXPECT_EQ(text.substr(0, 5), "keptx");
  // Less room than the string has changes nothing.
  reserveLarge(text, 1);
  EXPECT_EQ(text.size(), (std::size_t{6} << 20) + 4);
}

}  // namespace
}  // namespace text
