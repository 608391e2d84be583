// Joins and splits, trimming, sorting, de-duplication, blank-line removal
// and the line count.

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "processors/lines.h"
#include "processors/processors.h"
#include "text/white_space.h"
#include "unique_set.h"

namespace processors {
namespace {

using FilterResult = std::expected<TextFilterResponse, Error>;

TextProcessor lineFilter(std::string key, std::string label, std::string (*rewrite)(std::string_view)) {
  return TextProcessor{
      .key = std::move(key),
      .label = std::move(label),
      .kind = TextFilter([rewrite](const Context&, std::string_view text) -> FilterResult {
        return TextFilterResponse{rewrite(text), false};
      }),
  };
}

template <char From, char To>
std::string replaceChar(std::string_view text) {
  std::string out(text);
  for (char* p = out.data(); (p = static_cast<char*>(std::memchr(p, From, out.data() + out.size() - p)));) {
    *p++ = To;
  }
  return out;
}

std::string trimEachPiece(std::string_view text) {
  auto pieces = splitLines(text);
  for (auto& piece : pieces) piece = text::trimWhiteSpace(piece);
  return joinPieces(pieces);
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

// Large inputs are sorted in two halves, one per core, and the halves are
// merged straight into the output text, so no merged list is ever built.
template <typename Order>
std::string sortPieces(std::string_view text, Order order) {
  std::vector<SortKey> keys;
  keys.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  forEachSplitPiece(text, [&keys](std::string_view piece) { keys.emplace_back(piece); });

  constexpr std::size_t kParallelFrom = 1 << 16;
  const bool parallel = keys.size() >= kParallelFrom && std::thread::hardware_concurrency() >= 2;
  const auto middle = parallel ? keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2) : keys.end();
  {
    std::jthread firstHalf;
    if (parallel) firstHalf = std::jthread([&] { std::sort(keys.begin(), middle, order); });
    std::sort(parallel ? middle : keys.begin(), keys.end(), order);
  }

  std::string out;
  out.reserve(text.size());
  auto put = [&out, first = true](const SortKey& key) mutable {
    if (!first) out.push_back('\n');
    first = false;
    out.append(key.piece());
  };
  auto a = keys.begin(), b = middle;
  while (a != middle && b != keys.end()) put(order(*b, *a) ? *b++ : *a++);
  for (; a != middle; ++a) put(*a);
  for (; b != keys.end(); ++b) put(*b);
  return out;
}

std::string sortAscending(std::string_view text) {
  return sortPieces(text, [](const SortKey& a, const SortKey& b) { return a < b; });
}

std::string sortDescending(std::string_view text) {
  return sortPieces(text, [](const SortKey& a, const SortKey& b) { return b < a; });
}

// Compacts pieces to their first occurrences, in place.
template <typename Index>
void keepFirst(std::vector<std::string_view>& pieces) {
  UniqueSet<Index> seen(pieces);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (seen.insert(pieces[i], kept)) pieces[kept++] = pieces[i];
  }
  pieces.resize(kept);
}

std::string keepFirstOccurrences(std::string_view text) {
  auto pieces = splitLines(text);
  // Small indices halve the table; texts of four billion lines take the wide ones.
  if (pieces.size() < UniqueSet<std::uint32_t>::kMaxPieces) {
    keepFirst<std::uint32_t>(pieces);
  } else {
    keepFirst<std::uint64_t>(pieces);
  }
  return joinPieces(pieces);
}

std::string dropBlankLines(std::string_view text) {
  auto lines = readLines(text);
  std::erase_if(lines, [](std::string_view line) { return !text::hasNonWhiteSpace(line); });
  return joinPieces(lines);
}

}  // namespace

TextProcessor joinLinesWithCommas() {
  return lineFilter("join-lines-with-commas", "Lines: Join with Commas", replaceChar<'\n', ','>);
}
TextProcessor joinLinesWithSpaces() {
  return lineFilter("join-lines-with-spaces", "Lines: Join with Spaces", replaceChar<'\n', ' '>);
}
TextProcessor joinLinesWithSemicolons() {
  return lineFilter("join-lines-with-semicolons", "Lines: Join with Semicolons", replaceChar<'\n', ';'>);
}
TextProcessor splitLinesOnCommas() {
  return lineFilter("split-lines-on-commas", "Lines: Split on Commas", replaceChar<',', '\n'>);
}
TextProcessor splitLinesOnSemicolon() {
  return lineFilter("split-lines-on-semicolon", "Lines: Split on Semicolons", replaceChar<';', '\n'>);
}
TextProcessor trimSpace() { return lineFilter("trim-space", "Lines: Trim Spaces", trimEachPiece); }
TextProcessor sortLinesAsc() { return lineFilter("sort-lines-asc", "Lines: Sort A-Z", sortAscending); }
TextProcessor sortLinesDesc() { return lineFilter("sort-lines-desc", "Lines: Sort Z-A", sortDescending); }
TextProcessor uniqueLines() { return lineFilter("unique-lines", "Lines: Unique", keepFirstOccurrences); }
TextProcessor removeBlankLines() {
  return lineFilter("remove-blank-lines", "Lines: Remove Blank Lines", dropBlankLines);
}

TextProcessor lineCount() {
  return TextProcessor{
      .key = "lines",
      .label = "Lines: Count",
      .kind = TextAnalyzer([](const Context&, std::string_view text) -> std::expected<std::string, Error> {
        const auto breaks = std::count(text.begin(), text.end(), '\n');
        return fmt::format("Lines = {}", breaks + 1);
      }),
  };
}

}  // namespace processors
