// Joins and splits, trimming, sorting, de-duplication, blank-line removal
// and the line count.

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "processors/line_filters.h"
#include "processors/lines.h"
#include "unique_set.h"
#include "utf8.h"

namespace processors {
namespace {

using FilterResult = std::expected<TextFilterResponse, Error>;

TextProcessor lineFilter(std::string label, std::string (*rewrite)(std::string_view)) {
  return TextProcessor{
      .Label = std::move(label),
      .Filter = [rewrite](const Context&, std::string_view text) -> FilterResult {
        return TextFilterResponse{rewrite(text), false};
      },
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
  for (auto& piece : pieces) piece = utf8::trimWhiteSpace(piece);
  return joinPieces(pieces);
}

std::string sortAscending(std::string_view text) {
  auto pieces = splitLines(text);
  std::sort(pieces.begin(), pieces.end());
  return joinPieces(pieces);
}

std::string sortDescending(std::string_view text) {
  auto pieces = splitLines(text);
  std::sort(pieces.begin(), pieces.end(), std::greater<>());
  return joinPieces(pieces);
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
  std::erase_if(lines, [](std::string_view line) { return !utf8::hasNonWhiteSpace(line); });
  return joinPieces(lines);
}

}  // namespace

TextProcessor joinLinesWithCommas() { return lineFilter("Lines: Join with Commas", replaceChar<'\n', ','>); }
TextProcessor joinLinesWithSpaces() { return lineFilter("Lines: Join with Spaces", replaceChar<'\n', ' '>); }
TextProcessor joinLinesWithSemicolons() {
  return lineFilter("Lines: Join with Semicolons", replaceChar<'\n', ';'>);
}
TextProcessor splitLinesOnCommas() { return lineFilter("Lines: Split on Commas", replaceChar<',', '\n'>); }
TextProcessor splitLinesOnSemicolon() {
  return lineFilter("Lines: Split on Semicolons", replaceChar<';', '\n'>);
}
TextProcessor trimSpace() { return lineFilter("Lines: Trim Spaces", trimEachPiece); }
TextProcessor sortLinesAsc() { return lineFilter("Lines: Sort A-Z", sortAscending); }
TextProcessor sortLinesDesc() { return lineFilter("Lines: Sort Z-A", sortDescending); }
TextProcessor uniqueLines() { return lineFilter("Lines: Unique", keepFirstOccurrences); }
TextProcessor removeBlankLines() { return lineFilter("Lines: Remove Blank Lines", dropBlankLines); }

TextProcessor lineCount() {
  return TextProcessor{
      .Label = "Lines: Count",
      .Analyze = [](const Context&, std::string_view text) -> std::expected<std::string, Error> {
        const auto breaks = std::count(text.begin(), text.end(), '\n');
        return fmt::format("Lines = {}", breaks + 1);
      },
  };
}

}  // namespace processors
