// The chunked form of every entry that has one (which ones do is pinned
// with the registry, registry_test.cpp) against its whole-text form: the same bytes and the same failure
// wherever the input is cut, with the cut at every byte position of small inputs and at random positions of
// large ones, and with a buffer small enough to hold back pieces and grow.

#include "processors/chunked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base64.h"
#include "processors/registry.h"

namespace processors {
namespace {

// A processor with the answer it is run with (empty for the unprompted).
struct Subject {
  const TextProcessor* processor;
  std::string answer;
};

std::string describe(const Subject& s) { return s.processor->key + (s.answer.empty() ? "" : " " + s.answer); }

std::string errorText(const Error& e) {
  return "<error: " + e.message + (e.cancelled ? " (cancelled)>" : ">");
}

std::vector<Subject> streamingSubjects() {
  std::vector<Subject> subjects;
  for (const TextProcessor& p : textProcessors().entries()) {
    if (!p.chunked) continue;
    if (std::holds_alternative<FilterWithArg>(p.kind)) {
      // Expressions that match empty strings, anchor at the line's ends,
      // or would run over a line break if lines were not cut apart.
      if (p.key == "replace-lines") {
        for (const char* answer : {"s/[0-9]+/<&>/g", "s/x*/-/g", "s/^a|c$/\\0\\0/", "s/(?s).+/[\\0]/"})
          subjects.push_back({&p, answer});
        continue;
      }
      for (const char* answer : {"[0-9]+", "x*", "^a|c$", "\\s+\\S", "(?s).+"})
        subjects.push_back({&p, answer});
    } else {
      subjects.push_back({&p, ""});
    }
  }
  return subjects;
}

// The whole-text form's output, or its failure.
std::string whole(const Subject& s, std::string_view text, const Context& ctx = {}) {
  if (const auto* filter = std::get_if<TextFilter>(&s.processor->kind)) {
    auto r = (*filter)(ctx, text);
    return r ? r->output : errorText(r.error());
  }
  if (const auto* analyzer = std::get_if<TextAnalyzer>(&s.processor->kind)) {
    auto r = (*analyzer)(ctx, text);
    return r ? *r : errorText(r.error());
  }
  const auto& prompted = std::get<FilterWithArg>(s.processor->kind);
  auto filter = prompted.onConfirm(ctx, s.answer);
  if (!filter) return "<prompt " + errorText(filter.error());
  auto r = (*filter)(ctx, text);
  return r ? r->output : errorText(r.error());
}

// What pumping text through a run gave: the result, the output written
// and how far the text was read.
struct Pumped {
  std::expected<void, ChunkedFailure> result;
  std::string out;
  std::size_t read = 0;
};

// Pumps text through run with the reads ending at the given cuts (and
// wherever the buffer of chunkSize bytes is full).
Pumped pumpText(ChunkedRun& run, const Context& ctx, std::string_view text,
                const std::vector<std::size_t>& cuts, std::size_t chunkSize) {
  Pumped pumped;
  std::size_t& at = pumped.read;
  auto read = [&](std::span<char> buffer) -> std::expected<std::size_t, Error> {
    const auto next = std::upper_bound(cuts.begin(), cuts.end(), at);
    const std::size_t until = next == cuts.end() ? text.size() : std::min(*next, text.size());
    const std::size_t n = std::min(buffer.size(), until - at);
    std::memcpy(buffer.data(), text.data() + at, n);
    at += n;
    return n;
  };
  auto write = [&pumped](std::string_view bytes) -> std::expected<void, Error> {
    pumped.out.append(bytes);
    return {};
  };
  pumped.result = pumpChunked(run, ctx, read, write, chunkSize);
  return pumped;
}

// The chunked form's output for those reads, or its failure.
std::string chunked(const Subject& s, std::string_view text, const std::vector<std::size_t>& cuts,
                    std::size_t chunkSize, const Context& ctx = {}) {
  auto run = s.processor->chunked(ctx, s.answer);
  if (!run) return "<prompt " + errorText(run.error());
  Pumped pumped = pumpText(**run, ctx, text, cuts, chunkSize);
  if (!pumped.result) {
    EXPECT_EQ(pumped.result.error().stage, ChunkedFailure::Stage::processing);
    return errorText(pumped.result.error().error);
  }
  EXPECT_EQ(pumped.read, text.size()) << "stopped before the end of the text";
  return pumped.out;
}

const std::vector<std::string> kSmallCorpus = {
    "",
    "\n",
    "\n\n",
    "a",
    "a\r\n \t\n\tb\n\u00a0\u2003\n\nc\n",
    "  a \t\n\u00a0b\u3000\n",
    "stra\u00dfe \u01c6 \u00e9\r\n\u0130 \u03a3\u0391\n\U0001f600 x1 22",
    "a\xff"
    "b\xc3\n\xe2\x82",
    "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
    "a,b;c,\n;d\n\r\n",
    "\"q\" \\ \a\x01\x7f\t\u00ad\u2028",
    "{\"a\":[1,2,{}]}\n[]\r\n\"s\"\n",
    "{\"a\":1}\n\n{}",
    "{\"a\":\n1}\n",
    "Zm9vYmFy",
    "Zm9v\r\nYmFy\n",
    "Zm\n9vYg=\n=\n",
    "Zg==\n\n",
    "Zm9vYg",
    "Zm9vY",
    "Zm9 v",
    "Zg==Zg==",
    "Zg=",
    "Zg=\n",
    "Z===",
    "Zm9=x",
    "Zm9=\n\nx",
    "Zg=x",
    "Zg=\n\nx",
    "QUJD\nRE\nV",
    "a1b22\nnone\n333\nxx\n\nabc\ncba",
};

// Text of random lines: words, digits, multi-byte characters, blank lines,
// carriage returns, separators and stray bytes.
std::string randomLines(std::mt19937& rng, std::size_t size) {
  static const char* const kParts[] = {"alpha",  " ",          "\t",          "42",  "x",  "\u00e9",
                                       "\u03a3", "\U0001f600", ",",           ";",   "\"", "\\",
                                       "\xff",   "\u00a0",     "{\"k\":[1]}", "QUJD"};
  std::string text;
  while (text.size() < size) {
    const auto r = rng() % 100;
    if (r < 8) {
      text += "\n";
    } else if (r < 12) {
      text += "\r\n";
    } else {
      text += kParts[rng() % std::size(kParts)];
    }
  }
  return text;
}

// Base64 of random bytes, wrapped at random widths with "\n" or "\r\n".
std::string wrappedBase64(std::mt19937& rng, std::size_t bytes) {
  std::string raw(bytes, '\0');
  for (char& c : raw) c = static_cast<char>(rng());
  const std::string encoded = base64::encode(raw);
  std::string text;
  for (std::size_t at = 0; at < encoded.size();) {
    const std::size_t width = 1 + rng() % 100;
    text += encoded.substr(at, width);
    at += width;
    text += rng() % 2 ? "\n" : "\r\n";
  }
  return text;
}

std::vector<std::size_t> randomCuts(std::mt19937& rng, std::size_t size, std::size_t count) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < count; ++i) cuts.push_back(rng() % (size + 1));
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

TEST(Chunked, SameAsWholeWithACutAtEveryByteOfSmallInputs) {
  for (const Subject& s : streamingSubjects()) {
    for (const std::string& text : kSmallCorpus) {
      const std::string expected = whole(s, text);
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ASSERT_EQ(chunked(s, text, {cut}, kChunkSize), expected)
            << describe(s) << " on " << ::testing::PrintToString(text) << " cut at " << cut;
      }
      // Every byte read on its own, and a buffer of three bytes that must
      // grow to hold a line.
      std::vector<std::size_t> everyByte(text.size() + 1);
      for (std::size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = i;
      ASSERT_EQ(chunked(s, text, everyByte, kChunkSize), expected) << describe(s) << " read byte by byte";
      ASSERT_EQ(chunked(s, text, {}, 3), expected) << describe(s) << " through a three-byte buffer";
    }
  }
}

TEST(Chunked, SameAsWholeWithRandomCutsOfLargeInputs) {
  std::mt19937 rng(20261215);
  std::vector<std::string> corpus = {randomLines(rng, 300'000), wrappedBase64(rng, 200'000)};
  // A decoding error far past the first buffer: its offset counts from
  // the start of the whole text.
  std::string broken = wrappedBase64(rng, 200'000);
  broken.insert(broken.size() - 1000, "*");
  corpus.push_back(std::move(broken));
  std::string padded = wrappedBase64(rng, 100'000);
  padded += "Zg==\r\n\nQUJD";
  corpus.push_back(std::move(padded));

  for (const Subject& s : streamingSubjects()) {
    for (const std::string& text : corpus) {
      const std::string expected = whole(s, text);
      for (int round = 0; round < 8; ++round) {
        const auto cuts = randomCuts(rng, text.size(), 1 + rng() % 40);
        const std::size_t chunkSize = round % 2 ? 4096 : kChunkSize;
        ASSERT_EQ(chunked(s, text, cuts, chunkSize), expected) << describe(s) << " round " << round;
      }
    }
  }
}

TEST(Chunked, RefusedAnswerFailsAsThePromptDoes) {
  const TextProcessor* p = textProcessors().find("keep-substring-matching");
  ASSERT_NE(p, nullptr);
  for (const char* answer : {"(", "a\\C"}) {
    const Subject s{p, answer};
    EXPECT_EQ(chunked(s, "a\n", {}, kChunkSize), whole(s, "a\n")) << answer;
    EXPECT_TRUE(chunked(s, "a\n", {}, kChunkSize).starts_with("<prompt <error: error parsing regexp: "));
  }
}

TEST(Chunked, OutputBeforeAFailureIsWrittenAndTheFailureStopsTheRun) {
  const TextProcessor* p = textProcessors().find("base64-decode");
  ASSERT_NE(p, nullptr);
  auto run = p->chunked(Context{}, "");
  ASSERT_TRUE(run);
  const std::string text =
      base64::encode(std::string(3000, 'a')) + "!" + base64::encode(std::string(3000, 'b'));
  const Pumped pumped = pumpText(**run, Context{}, text, {}, 1024);
  ASSERT_FALSE(pumped.result);
  EXPECT_EQ(pumped.result.error().error.message, "illegal base64 data at input byte 4000");
  // Every piece before the one that failed was written, and nothing after.
  EXPECT_EQ(pumped.out, std::string(3000, 'a').substr(0, pumped.out.size()));
  EXPECT_GE(pumped.out.size(), 2000u);
  EXPECT_LT(pumped.read, text.size());
}

TEST(Chunked, FailuresOfTheTwoEndsAreTheirsNotTheProcessors) {
  const TextProcessor* p = textProcessors().find("upper-case");
  ASSERT_NE(p, nullptr);
  auto run = p->chunked(Context{}, "");
  ASSERT_TRUE(run);
  auto badRead = [](std::span<char>) -> std::expected<std::size_t, Error> { return fail("disk gone"); };
  auto write = [](std::string_view) -> std::expected<void, Error> { return fail("pipe closed"); };
  auto read = [](std::span<char> buffer) -> std::expected<std::size_t, Error> {
    buffer[0] = 'a';
    return 1;
  };
  auto r = pumpChunked(**run, Context{}, badRead, write);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, ChunkedFailure::Stage::reading);
  EXPECT_EQ(r.error().error.message, "disk gone");
  r = pumpChunked(**p->chunked(Context{}, ""), Context{}, read, write);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, ChunkedFailure::Stage::writing);
}

}  // namespace
}  // namespace processors
