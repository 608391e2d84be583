#include <gtest/gtest.h>
#include <utf8proc.h>

#include <random>

#include "processors/registry.h"
#include "test_support.h"
#include "text/utf8.h"

namespace processors::test_support {
namespace {

using Case = FilterCase;

INSTANTIATE_TEST_SUITE_P(
    LineFilters, FilterTable,
    ::testing::Values(
        // Case mapping is one-to-one: ß has no single upper-case letter.
        Case{"upper-case", "straße ǆ é i", "STRAßE Ǆ É I"},
        Case{"lower-case", "String: To Upper Case", "string: to upper case"},
        Case{"lower-case", "ÀÉÎ ΣΑΣ İ", "àéî σασ i"},
        Case{"upper-case",
             "a\xff"
             "b\xc3",
             "A\xff"
             "B\xc3"},  // stray bytes pass through
        // Cut or broken characters of two and three bytes pass through too.
        Case{"upper-case",
             "\xce\xb1\xce"
             "a\xe4\xb8"
             "b\xe9\xbf",
             "\xce\x91\xce"
             "A\xe4\xb8"
             "B\xe9\xbf"},
        Case{"upper-case", "\xc3z\xe4z\xe9\x80z\xc1\xa1", "\xc3Z\xe4Z\xe9\x80Z\xc1\xa1"},
        Case{"join-lines-with-commas", "a\nb\n", "a,b,"}, Case{"join-lines-with-spaces", "a\r\nb", "a\r b"},
        Case{"join-lines-with-semicolons", "a\nb", "a;b"},
        Case{"split-lines-on-commas", "a, b,c", "a\n b\nc"},
        Case{"split-lines-on-semicolon", "a;b;", "a\nb\n"},
        Case{"trim-space", "  a \t\n\u00a0b\u3000\n", "a\nb\n"}, Case{"trim-space", "\xff  \n", "\xff\n"},
        Case{"sort-lines-asc", "b\na\nB\né\nz\n", "\nB\na\nb\nz\né"},
        Case{"sort-lines-desc", "b\na\n", "b\na\n"}, Case{"unique-lines", "a\n\nb\n\na\n", "a\n\nb"},
        Case{"unique-lines", "A\na\na \na", "A\na\na "},
        Case{"remove-blank-lines", "a\r\n \t\n\tb\n\u00a0\u2003\n\nc\n", "a\n\tb\nc"},
        Case{"remove-blank-lines", "", ""}),
    filterCaseName);

// Every character of the Basic Multilingual Plane and some beyond it,
// mapped in one text, as the library maps each one alone.
TEST(LineFilters, CaseMappingFollowsTheLibraryForEveryCharacter) {
  std::string text;
  for (char32_t c = 0x80; c < 0x20000; ++c) {
    if (text::utf8::isScalarValue(c)) text::utf8::append(text, c);
  }
  for (const bool upper : {true, false}) {
    std::string expected;
    for (std::size_t i = 0; i < text.size();) {
      const auto d = text::utf8::decode(text, i);
      const auto c = static_cast<utf8proc_int32_t>(d.codePoint);
      const bool sharpS = upper && d.codePoint == U'\u00df';  // no one-letter upper case
      text::utf8::append(
          expected,
          sharpS ? d.codePoint : static_cast<char32_t>(upper ? utf8proc_toupper(c) : utf8proc_tolower(c)));
      i += d.length;
    }
    EXPECT_EQ(filtered(upper ? "upper-case" : "lower-case", text), expected) << (upper ? "upper" : "lower");
  }
}

TEST(LineCount, CountsSplitPieces) {
  const TextAnalyzer* count = registered<TextAnalyzer>("lines");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ((*count)(Context{}, ""), "Lines = 1");
  EXPECT_EQ((*count)(Context{}, "a\nb\n"), "Lines = 3");
}

TEST(LineFilters, SortAndUniqueHandleLargeInput) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += std::to_string(i % 1000) + "\n";
  const auto unique = filtered("unique-lines", text);
  EXPECT_EQ(std::count(unique.begin(), unique.end(), '\n'), 1000);  // 1000 values and the empty tail
  const auto sorted = filtered("sort-lines-asc", text);
  EXPECT_EQ(sorted.substr(0, 6), "\n0\n0\n0");
}

// Sorting compares eight-byte chunks and merges two halves; check it against plain byte order on
// pieces that share long prefixes, end inside a chunk, and hold NUL and
// high bytes.
TEST(LineFilters, SortMatchesByteOrder) {
  std::mt19937 random(11);
  const std::string alphabet("ab\0\xff\xc3", 5);
  std::vector<std::string> pieces;
  for (int i = 0; i < 70000; ++i) {  // enough to sort in two halves
    std::string piece = i % 3 ? "commonprefix" : "";
    const auto length = random() % 20;
    for (unsigned k = 0; k < length; ++k) piece += alphabet[random() % alphabet.size()];
    pieces.push_back(piece);
  }
  std::string text;
  for (const auto& p : pieces) text += p + "\n";
  text.pop_back();

  std::sort(pieces.begin(), pieces.end());
  std::string expected;
  for (const auto& p : pieces) expected += p + "\n";
  expected.pop_back();
  EXPECT_EQ(filtered("sort-lines-asc", text), expected);

  std::reverse(pieces.begin(), pieces.end());
  expected.clear();
  for (const auto& p : pieces) expected += p + "\n";
  expected.pop_back();
  EXPECT_EQ(filtered("sort-lines-desc", text), expected);
}

}  // namespace
}  // namespace processors::test_support
