/*
 * Pins the two ways of dividing a text into lines. splitLines cuts at line feeds alone and keeps
 * carriage returns and the empty last piece, so joinPieces can restore the text; readLines drops
 * the line ends and that empty tail. countLineBreaks counts the line feeds.
 */
#include "processors/lines.h"

#include <gtest/gtest.h>

namespace processors {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(SplitLines, KeepsEveryPieceSoJoiningGivesTheTextBack) {
  struct Case {
    std::string_view text;
    Pieces pieces;
  };
  // A text with n line feeds gives n + 1 pieces, so even the empty text gives one.
  const Case cases[] = {
      {"", {""}}, {"a", {"a"}}, {"a\n", {"a", ""}}, {"a\r\nb", {"a\r", "b"}}, {"\n\n", {"", "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitLines(c.text), c.pieces) << c.text;
    EXPECT_EQ(joinPieces(splitLines(c.text)), c.text);
  }
}

TEST(CountLineBreaks, CountsEveryLineFeedWhereverItIs) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0}, {"a", 0}, {"\n", 1}, {"\n\n", 2}, {"a\nb", 1}, {"a\r\nb\n", 2}, {"\na\n\nb\n", 4},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(countLineBreaks(text), count) << text;
}

TEST(ReadLines, DropsLineEndsAndTheEmptyTail) {
  struct Case {
    std::string_view text;
    Pieces lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\r", {"a\rb"}},  // only a CR before LF, or at the very end, ends a line
      {"\r", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(readLines(c.text), c.lines) << c.text;
}

TEST(ReadLines, ReadsAVeryLongLineWhole) {
  // Only the size of the long line is compared, which keeps a failure from printing 200,000
  // characters.
  const std::string longLine(200'000, 'x');
  const std::string text = longLine + "\nend";
  const auto lines = readLines(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), longLine.size());
  EXPECT_EQ(lines[1], "end");
}

}  // namespace
}  // namespace processors
