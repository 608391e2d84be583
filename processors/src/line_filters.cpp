// Joins and splits, trimming, sorting, de-duplication, blank-line removal
// and the line count.
//
// The joins and splits replace single bytes, trimming and blank-line
// removal work on each line alone, and the count adds up line breaks: all
// of them run piece by piece (chunked.h). Sorting and de-duplication need
// every line before they can write the first; they write their output in
// pieces (streamed.h).

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "cancel_poll.h"
#include "chunked_runs.h"
#include "processors/lines.h"
#include "processors/processors.h"
#include "text/white_space.h"
#include "unique_set.h"

namespace processors {
namespace {

using FilterResult = std::expected<TextFilterResponse, Error>;
using Consumed = std::expected<std::size_t, Error>;

// The entry completed as a filter that needs the whole text and writes its
// output in pieces; the whole-text form gathers the pieces.
TextProcessor streamedFilter(TextProcessor entry,
                             std::expected<void, ChunkedFailure> (*run)(const Context&, std::string_view,
                                                                        OutputSink&)) {
  entry.kind = TextFilter([run](const Context& ctx, std::string_view text) -> FilterResult {
    std::string out;
    OutputSink sink(out);
    if (auto done = run(ctx, text, sink); !done) return std::unexpected(std::move(done.error().error));
    return TextFilterResponse{std::move(out), false};
  });
  entry.streamed = run;
  return entry;
}

// Any byte is a place to cut.
template <char From, char To>
std::unique_ptr<ChunkedRun> replaceChar() {
  return makeRun([](const Context& ctx, std::string_view text, bool, std::string& out) -> Consumed {
    auto done = forEachCharacterBlock(ctx, text, [&out](std::string_view block) {
      const std::size_t at = out.size();
      out.append(block);
      char* const end = out.data() + out.size();
      for (char* p = out.data() + at; (p = static_cast<char*>(std::memchr(p, From, end - p)));) *p++ = To;
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return text.size();
  });
}

// splitLines, trim each piece, join: every piece but the last is a line
// followed by its "\n".
std::unique_ptr<ChunkedRun> trimEachPiece() {
  return makeRun([](const Context& ctx, std::string_view text, bool last, std::string& out) -> Consumed {
    const std::size_t n = completeLines(text, last);
    const std::string_view lines = text.substr(0, n);
    out.reserve(out.size() + n);
    CancelPoll poll(ctx);
    std::size_t start = 0;
    for (std::size_t nl; (nl = lines.find('\n', start)) != std::string_view::npos; start = nl + 1) {
      if (poll()) return cancelledRun();
      out.append(text::trimWhiteSpace(lines.substr(start, nl - start)));
      out.push_back('\n');
    }
    if (last) out.append(text::trimWhiteSpace(lines.substr(start)));
    return n;
  });
}

// Sorting a million lines is dominated by cache misses on the line texts.
// Each piece carries its first eight bytes as a big-endian integer, so most
// comparisons are decided without touching the text. Zero padding keeps the
// integer order consistent with byte order: a tie falls back to the bytes.
// Up to eight bytes of p from offset at, big-endian, zero-padded.
std::uint64_t bigEndianChunk(std::string_view p, std::size_t at) {
  if (p.size() >= at + 8) {
    std::uint64_t v;
    std::memcpy(&v, p.data() + at, 8);
    return __builtin_bswap64(v);
  }
  std::uint64_t v = 0;
  for (std::size_t i = at; i < p.size(); ++i)
    v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (56 - 8 * (i - at));
  return v;
}

struct SortKey {
  std::uint64_t prefix;
  std::uint64_t next;  // bytes 8 to 15: lines often share their first word
  const char* data;
  std::size_t size;

  explicit SortKey(std::string_view p)
      : prefix(bigEndianChunk(p, 0)), next(bigEndianChunk(p, 8)), data(p.data()), size(p.size()) {}

  std::string_view piece() const { return {data, size}; }

  bool operator<(const SortKey& other) const {
    if (prefix != other.prefix) return prefix < other.prefix;
    if (next != other.next) return next < other.next;
    // Compare the rest eight bytes at a time; lines are short, and a
    // library call per comparison costs more than the comparison.
    const std::string_view a = piece(), b = other.piece();
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t at = 16; at < common; at += 8) {
      const std::uint64_t x = bigEndianChunk(a, at), y = bigEndianChunk(b, at);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

using Streamed = std::expected<void, ChunkedFailure>;

std::unexpected<ChunkedFailure> cancelledStream() {
  return std::unexpected(ChunkedFailure{ChunkedFailure::Stage::processing, cancelledRun().error()});
}

// Puts pieces joined with "\n" into a sink, nothing after the last; false
// once the sink's writer has failed.
class JoinedPieces {
 public:
  explicit JoinedPieces(OutputSink& out) : out_(out) {}
  bool put(std::string_view piece) {
    if (first_) {
      first_ = false;
    } else if (!out_.put('\n')) {
      return false;
    }
    return out_.put(piece);
  }

 private:
  OutputSink& out_;
  bool first_ = true;
};

// Large inputs are sorted in two halves, one per core, and the halves are
// merged straight into the output, so no merged list is ever built.
template <typename Order>
Streamed sortPieces(const Context& ctx, std::string_view text, Order order, OutputSink& out) {
  CancelPoll poll(ctx);
  std::vector<SortKey> keys;
  keys.reserve(countLineBreaks(text) + 1);
  for (std::size_t start = 0;;) {
    if (poll()) return cancelledStream();
    const std::size_t end = text.find('\n', start);
    keys.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  constexpr std::size_t kParallelFrom = 1 << 16;
  const bool parallel = keys.size() >= kParallelFrom && std::thread::hardware_concurrency() >= 2;
  const auto middle = parallel ? keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2) : keys.end();
  {
    std::jthread firstHalf;
    if (parallel) firstHalf = std::jthread([&] { std::sort(keys.begin(), middle, order); });
    std::sort(parallel ? middle : keys.begin(), keys.end(), order);
  }

  out.reserve(text.size());
  JoinedPieces joined(out);
  auto a = keys.begin(), b = middle;
  while (a != middle && b != keys.end()) {
    if (poll()) return cancelledStream();
    if (!joined.put((order(*b, *a) ? *b++ : *a++).piece())) return std::unexpected(out.failure());
  }
  for (; a != middle; ++a) {
    if (!joined.put(a->piece())) return std::unexpected(out.failure());
  }
  for (; b != keys.end(); ++b) {
    if (!joined.put(b->piece())) return std::unexpected(out.failure());
  }
  return {};
}

Streamed sortAscending(const Context& ctx, std::string_view text, OutputSink& out) {
  return sortPieces(
      ctx, text, [](const SortKey& a, const SortKey& b) { return a < b; }, out);
}

Streamed sortDescending(const Context& ctx, std::string_view text, OutputSink& out) {
  return sortPieces(
      ctx, text, [](const SortKey& a, const SortKey& b) { return b < a; }, out);
}

// Compacts pieces to their first occurrences, in place; false when cancelled.
template <typename Index>
bool keepFirst(CancelPoll& poll, std::vector<std::string_view>& pieces) {
  UniqueSet<Index> seen(pieces);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (poll()) return false;
    if (seen.insert(pieces[i], kept)) pieces[kept++] = pieces[i];
  }
  pieces.resize(kept);
  return true;
}

Streamed keepFirstOccurrences(const Context& ctx, std::string_view text, OutputSink& out) {
  CancelPoll poll(ctx);
  auto pieces = splitLines(text);
  // Small indices halve the table; texts of four billion lines take the wide ones.
  const bool done = pieces.size() < UniqueSet<std::uint32_t>::kMaxPieces
                        ? keepFirst<std::uint32_t>(poll, pieces)
                        : keepFirst<std::uint64_t>(poll, pieces);
  if (!done) return cancelledStream();
  std::size_t size = pieces.size();  // the line breaks, and one more
  for (auto piece : pieces) size += piece.size();
  out.reserve(size);
  JoinedPieces joined(out);
  for (auto piece : pieces) {
    if (!joined.put(piece)) return std::unexpected(out.failure());
  }
  return {};
}

}  // namespace

TextProcessor joinLinesWithCommas() {
  return chunkedFilter({.key = "join-lines-with-commas",
                        .label = "Lines: Join with Commas",
                        .description = "Replaces every line break with a comma.",
                        .family = "Lines",
                        .section = "lines-join-with-commas"},
                       replaceChar<'\n', ','>);
}
TextProcessor joinLinesWithSpaces() {
  return chunkedFilter({.key = "join-lines-with-spaces",
                        .label = "Lines: Join with Spaces",
                        .description = "Replaces every line break with a space.",
                        .family = "Lines",
                        .section = "lines-join-with-spaces"},
                       replaceChar<'\n', ' '>);
}
TextProcessor joinLinesWithSemicolons() {
  return chunkedFilter({.key = "join-lines-with-semicolons",
                        .label = "Lines: Join with Semicolons",
                        .description = "Replaces every line break with a semicolon.",
                        .family = "Lines",
                        .section = "lines-join-with-semicolons"},
                       replaceChar<'\n', ';'>);
}
TextProcessor splitLinesOnCommas() {
  return chunkedFilter({.key = "split-lines-on-commas",
                        .label = "Lines: Split on Commas",
                        .description = "Replaces every comma with a line break.",
                        .family = "Lines",
                        .section = "lines-split-on-commas"},
                       replaceChar<',', '\n'>);
}
TextProcessor splitLinesOnSemicolon() {
  return chunkedFilter({.key = "split-lines-on-semicolon",
                        .label = "Lines: Split on Semicolons",
                        .description = "Replaces every semicolon with a line break.",
                        .family = "Lines",
                        .section = "lines-split-on-semicolons"},
                       replaceChar<';', '\n'>);
}
TextProcessor trimSpace() {
  return chunkedFilter({.key = "trim-space",
                        .label = "Lines: Trim Spaces",
                        .description = "Removes white space from both ends of every line.",
                        .family = "Lines",
                        .section = "lines-trim-spaces"},
                       trimEachPiece);
}
TextProcessor sortLinesAsc() {
  return streamedFilter({.key = "sort-lines-asc",
                         .label = "Lines: Sort A-Z",
                         .description = "Sorts the lines by their bytes, capitals before small letters.",
                         .family = "Lines",
                         .section = "lines-sort-a-z"},
                        sortAscending);
}
TextProcessor sortLinesDesc() {
  return streamedFilter({.key = "sort-lines-desc",
                         .label = "Lines: Sort Z-A",
                         .description = "Sorts the lines by their bytes in reverse order.",
                         .family = "Lines",
                         .section = "lines-sort-z-a"},
                        sortDescending);
}
TextProcessor uniqueLines() {
  return streamedFilter({.key = "unique-lines",
                         .label = "Lines: Unique",
                         .description = "Keeps each line at its first occurrence only.",
                         .family = "Lines",
                         .section = "lines-unique"},
                        keepFirstOccurrences);
}
TextProcessor removeBlankLines() {
  return chunkedFilter({.key = "remove-blank-lines",
                        .label = "Lines: Remove Blank Lines",
                        .description = "Removes the lines that are empty or hold only white space.",
                        .family = "Lines",
                        .section = "lines-remove-blank-lines"},
                       [] {
                         return keptLinesRun([](std::string_view line) -> std::optional<std::string_view> {
                           if (!text::hasNonWhiteSpace(line)) return std::nullopt;
                           return line;
                         });
                       });
}

// The count of splitLines pieces: the line breaks, plus one.
std::unique_ptr<ChunkedRun> countLines() {
  return makeRun([breaks = std::size_t{0}](const Context& ctx, std::string_view text, bool last,
                                           std::string& out) mutable -> Consumed {
    auto done = forEachCharacterBlock(
        ctx, text, [&breaks](std::string_view block) { breaks += countLineBreaks(block); });
    if (!done) return std::unexpected(std::move(done.error()));
    if (last) fmt::format_to(std::back_inserter(out), "Lines = {}", breaks + 1);
    return text.size();
  });
}

TextProcessor lineCount() {
  return TextProcessor{
      .key = "lines",
      .label = "Lines: Count",
      .description = "Shows the number of lines in the status bar.",
      .family = "Lines",
      .section = "lines-count",
      .kind = TextAnalyzer(
          [](const Context& ctx, std::string_view text) { return runWhole(*countLines(), ctx, text); }),
      .chunked = [](const Context&, const std::string&) -> std::expected<std::unique_ptr<ChunkedRun>, Error> {
        return countLines();
      },
  };
}

}  // namespace processors
