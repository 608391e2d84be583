#include <gtest/gtest.h>

#include "test_support.h"

namespace processors::test_support {
namespace {

// Its label, prompt and description are in the registry table (registry_test.cpp).

std::string kept(const std::string& pattern, std::string_view text) {
  return answered("keep-substring-matching", pattern, text);
}

TEST(KeepSubstringMatching, KeepsTheFirstMatchPerLine) {
  EXPECT_EQ(kept("[0-9]+", "a1b22\nnone\n333\n"), "1\n333");
  EXPECT_EQ(kept("[0-9]+", "x12y34\r\n56"), "12\n56");
  // Leftmost-first: the first alternative that matches wins, as in Perl.
  EXPECT_EQ(kept("a|ab", "xab"), "a");
  EXPECT_EQ(kept("(?i)HELLO", "say hello"), "hello");
  EXPECT_EQ(kept("\\bw\\w+", "a word"), "word");
  EXPECT_EQ(kept("é+", "caféé!"), "éé");
  EXPECT_EQ(kept("^$", "\n\n"), "");
  EXPECT_EQ(kept("[0-9]+", ""), "");
}

TEST(KeepSubstringMatching, EmptyMatchRemovesTheLine) {
  EXPECT_EQ(kept("x*", "abc\ndef\nxx"), "xx");
  EXPECT_EQ(kept("x*", "abc\ndef"), "");
}

TEST(KeepSubstringMatching, CompileErrorsAtTheAnswer) {
  const std::string message = kept("(ab", "ab");
  EXPECT_TRUE(message.starts_with("<prompt error: error parsing regexp: ")) << message;
  EXPECT_TRUE(kept("a(?=b)", "ab").starts_with("<prompt error: error parsing regexp: "));
  EXPECT_TRUE(kept("(a)\\1", "aa").starts_with("<prompt error: error parsing regexp: "));
}

TEST(KeepSubstringMatching, AnyByteEscapeIsRefused) {
  // \C would match half of a two-byte character and keep invalid UTF-8.
  for (const char* pattern : {"\\C", "é\\C", "x(\\C)+", "\\Qa\\Eb\\C", "\\\\\\C"}) {
    EXPECT_EQ(kept(pattern, "é"), "<prompt error: error parsing regexp: invalid escape sequence: `\\C`>")
        << pattern;
  }
  // An escaped backslash before C, or \C inside \Q...\E, is plain text.
  EXPECT_EQ(kept("\\\\C", "a\\Cb"), "\\C");
  EXPECT_EQ(kept("\\Q\\C\\E", "a\\Cb"), "\\C");
  EXPECT_EQ(kept("\\Q\\C", "a\\Cb"), "\\C");
}

}  // namespace
}  // namespace processors::test_support
