// The streamed form of every entry that has one (sorting and
// de-duplication) against its whole-text form: the same bytes whatever the size of the blocks the output is
// written in, and a writer that fails stops the run.

#include "processors/streamed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "processors/registry.h"

namespace processors {
namespace {

// Every entry with a streamed form but the shuffle (which ones are pinned
// with the registry, registry_test.cpp).
std::vector<const TextProcessor*> streamedEntries() {
  std::vector<const TextProcessor*> entries;
  for (const TextProcessor& p : textProcessors().entries()) {
    // The shuffle's output differs between any two runs; its test is in
    // line_order_test.cpp.
    if (p.streamed && p.key != "shuffle-lines") entries.push_back(&p);
  }
  EXPECT_FALSE(entries.empty());
  return entries;
}

std::string wholeOutput(const TextProcessor& p, std::string_view text) {
  auto r = std::get<TextFilter>(p.kind)(Context{}, text);
  return r ? r->output : "<error: " + r.error().message + ">";
}

// Lines with ties, shared prefixes longer than sixteen bytes, blank lines,
// CRLF endings and multi-byte characters.
std::string randomLines(std::mt19937& rng, std::size_t lines) {
  static const char* const kParts[] = {
      "common prefix of many lines ", "b", "a", "\u00e9", "\r", "", "zz", "9"};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    for (auto n = rng() % 4; n > 0; --n) text += kParts[rng() % std::size(kParts)];
    text += '\n';
  }
  if (rng() % 2) text += "no line break";
  return text;
}

TEST(Streamed, BlocksOfAnySizeGiveTheWholeTextOutput) {
  std::mt19937 rng(7);
  std::vector<std::string> texts = {"", "\n", "b\na\nb\n", "b\r\na\r\n\r\n", "\u00e9\nz\nZ\n\na", "x"};
  texts.push_back(randomLines(rng, 300));
  texts.push_back(randomLines(rng, 70000));  // enough lines to sort in two halves
  for (const TextProcessor* p : streamedEntries()) {
    const std::string& key = p->key;
    for (const std::string& text : texts) {
      const std::string expected = wholeOutput(*p, text);
      // The longest line written: numbering and counting lengthen lines.
      std::size_t longestLine = 0;
      for (std::size_t start = 0, end; start <= expected.size(); start = end + 1) {
        end = std::min(expected.find('\n', start), expected.size());
        longestLine = std::max(longestLine, end - start);
      }
      for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, kOutputBlock}) {
        std::vector<std::size_t> sizes;
        std::string written;
        OutputSink sink(
            [&](std::string_view bytes) -> std::expected<void, Error> {
              sizes.push_back(bytes.size());
              written.append(bytes);
              return {};
            },
            block);
        auto done = p->streamed(Context{}, text, sink);
        ASSERT_TRUE(done) << key;
        ASSERT_TRUE(sink.finish()) << key;
        EXPECT_EQ(written, expected) << key << " in blocks of " << block << ", text of " << text.size();
        // Every write but the last holds a full block, and none much more:
        // a block is written once it is full.
        for (std::size_t i = 0; i < sizes.size(); ++i) {
          EXPECT_GT(sizes[i], 0u) << key;
          EXPECT_LE(sizes[i], block + longestLine + 1) << key;
          if (i + 1 < sizes.size()) {
            EXPECT_GE(sizes[i], block) << key;
          }
        }
      }
    }
  }
}

TEST(Streamed, AFailingWriterStopsTheRun) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7919 % 5000) + "\n";
  for (const TextProcessor* p : streamedEntries()) {
    const std::string& key = p->key;
    int writes = 0;
    OutputSink sink(
        [&](std::string_view) -> std::expected<void, Error> {
          if (++writes == 2) return fail("the reader has gone");
          return {};
        },
        100);
    auto done = p->streamed(Context{}, text, sink);
    ASSERT_FALSE(done) << key;
    EXPECT_EQ(done.error().stage, ChunkedFailure::Stage::writing) << key;
    EXPECT_EQ(done.error().error.message, "the reader has gone") << key;
    EXPECT_EQ(writes, 2) << key << ": the run went on writing";
    EXPECT_FALSE(sink.finish()) << key;
    EXPECT_EQ(writes, 2) << key;
  }
}

}  // namespace
}  // namespace processors
