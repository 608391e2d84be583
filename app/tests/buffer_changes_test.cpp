#include "app/buffer_changes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

// The page computes the same digest over its document; these figures are
// the page's own for the same texts.
TEST(BufferDigest, AgreesWithThePage) {
  EXPECT_EQ(digestOf(""), (BufferDigest{0, 0}));
  EXPECT_EQ(digestOf("a"), (BufferDigest{1, 0x53236C25}));
  // Two-, three- and four-byte characters; the last is two code units.
  EXPECT_EQ(digestOf("h\u00e9llo \u4e16\u754c \U0001F600\n"), (BufferDigest{12, 0xA467A950}));
  EXPECT_EQ(digestOf("bad \xff byte"), std::nullopt);
  EXPECT_EQ(digestOf("surrogate \xed\xa0\x80"), std::nullopt);
  // The edges of the two- and three-byte forms.
  EXPECT_EQ(digestOf("\u0800\u07ff\u1000\ud7ff\ue000\uffff\u0fff"), (BufferDigest{7, 0x20F7D822}));
  EXPECT_EQ(digestOf("overlong \xe0\x80\x80"), std::nullopt);
  EXPECT_EQ(digestOf("cut \xe4\xb8"), std::nullopt);
  // Kept up to date by the change alone.
  EXPECT_EQ(withChange(*digestOf("ab\u00e9cd"), "b\u00e9", "\U0001F600x"), digestOf("a\U0001F600xcd"));
}

TEST(BufferChanges, AppliesAllOrNothing) {
  // Long enough that the walk takes eight ASCII bytes at a time before the
  // first character that is not.
  const std::string ascii = "0123456789abcdefghij";
  struct Case {
    const char* what;
    std::string text;
    std::vector<BufferChange> changes;
    std::optional<std::string> result;  // nullopt: refused
    BufferDigest skew{};                // added to the page's digest: refused unless zero
  };
  const std::vector<Case> cases = {
      {"insert at the start", "hello", {{0, 0, ">"}}, ">hello"},
      {"insert in the middle", "hello", {{2, 2, "--"}}, "he--llo"},
      {"insert at the end", "hello", {{5, 5, "!"}}, "hello!"},
      {"delete at the start", "hello", {{0, 2, ""}}, "llo"},
      {"delete in the middle", "hello", {{1, 4, ""}}, "ho"},
      {"delete at the end", "hello", {{3, 5, ""}}, "hel"},
      {"replace everything", "hello", {{0, 5, "bye"}}, "bye"},
      {"an empty text", "", {{0, 0, "first"}}, "first"},
      {"no change at all", "same", {}, "same"},
      {"several changes, in order", "abcdef", {{0, 1, "A"}, {2, 2, "+"}, {3, 6, "."}}, "Ab+c."},
      {"changes that touch", "abcdef", {{1, 2, "X"}, {2, 3, "Y"}}, "aXYdef"},
      {"offsets after two- and three-byte characters", "\u00e9\u4e16x", {{2, 3, "y"}}, "\u00e9\u4e16y"},
      {"a four-byte character is two code units", "\U0001F600x", {{2, 3, "y"}}, "\U0001F600y"},
      {"deleting a four-byte character", "a\U0001F600b", {{1, 3, ""}}, "ab"},
      {"inserting multi-byte text", "ab", {{1, 1, "\u00e9\U0001F600"}}, "a\u00e9\U0001F600b"},
      {"past a long ASCII run",
       ascii + "\u20ac" + ascii,
       {{21, 22, "!"}},
       ascii + "\u20ac!" + ascii.substr(1)},
      {"at the end of a long ASCII run", ascii + ascii, {{40, 40, "!"}}, ascii + ascii + "!"},
      {"an offset past the end", "hello", {{6, 6, "x"}}, std::nullopt},
      {"a range past the end", "hello", {{3, 9, ""}}, std::nullopt},
      {"a long text, an offset just past its end", ascii, {{21, 21, "x"}}, std::nullopt},
      {"an offset inside a four-byte character", "a\U0001F600b", {{2, 2, "x"}}, std::nullopt},
      {"a range ending inside a four-byte character", "a\U0001F600b", {{0, 2, ""}}, std::nullopt},
      {"a negative offset", "hello", {{-1, 0, "x"}}, std::nullopt},
      {"a range that ends before it starts", "hello", {{3, 2, "x"}}, std::nullopt},
      {"changes out of order", "abcdef", {{3, 4, "x"}, {1, 2, "y"}}, std::nullopt},
      {"overlapping changes", "abcdef", {{1, 3, "x"}, {2, 4, "y"}}, std::nullopt},
      {"a good change, then one out of range", "abc", {{0, 1, "x"}, {5, 5, "y"}}, std::nullopt},
      {"inserted bytes that are not UTF-8", "abc", {{1, 1, "\xc3"}}, std::nullopt},
      {"the page's length differs", "hello", {{5, 5, "!"}}, "hello!", {1, 0}},
      {"the page's hash differs", "hello", {{5, 5, "!"}}, "hello!", {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto text = std::make_shared<std::string>(c.text);
    const std::string* before = text.get();
    BufferDigest digest = *digestOf(c.text);
    const BufferDigest original = digest;
    // What the page sends: its document's digest after the changes. A
    // refused case gets any digest: the fault alone must refuse it.
    BufferDigest expected = c.result ? *digestOf(*c.result) : original;
    expected.length += c.skew.length;
    expected.hash += c.skew.hash;
    const auto applied = applyChanges(text, digest, c.changes, expected);
    if (c.result && c.skew == BufferDigest{}) {
      ASSERT_TRUE(applied) << applied.error().message;
      EXPECT_EQ(*text, *c.result);
      EXPECT_EQ(digest, *digestOf(*c.result));
    } else {
      ASSERT_FALSE(applied);
      EXPECT_FALSE(applied.error().message.empty());
      EXPECT_EQ(text.get(), before);
      EXPECT_EQ(*text, c.text);
      EXPECT_EQ(digest, original);
    }
  }
}

TEST(BufferChanges, ATextAWriterHoldsIsNeverChangedUnderIt) {
  auto text = std::make_shared<std::string>("hello");
  BufferDigest digest = *digestOf(*text);
  const std::shared_ptr<const std::string> writing = text;
  ASSERT_TRUE(applyChanges(text, digest, {{5, 5, "!"}}, *digestOf("hello!")));
  EXPECT_EQ(*writing, "hello");
  EXPECT_EQ(*text, "hello!");
  // Alone again: edited where it is.
  const std::string* alone = text.get();
  ASSERT_TRUE(applyChanges(text, digest, {{0, 0, ">"}}, *digestOf(">hello!")));
  EXPECT_EQ(text.get(), alone);
  EXPECT_EQ(*text, ">hello!");
}

}  // namespace
}  // namespace app
