/*
 * Splits text into views, counts its breaks and joins pieces again; the views point into the
 * caller's text, which must outlive them.
 */
#include "processors/lines.h"

#include <cstring>

namespace processors {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> pieces;
  forEachSplitPiece(text, [&pieces](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

std::vector<std::string_view> readLines(std::string_view text) {
  auto lines = splitLines(text);
  // The piece after the last line break is a line only when it holds a byte.
  if (lines.back().empty()) lines.pop_back();
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return lines;
}

std::size_t countLineBreaks(std::string_view text) {
  std::size_t count = 0;
  const char* const end = text.data() + text.size();
  // memchr jumps to the next break and the loop header counts it and steps past. When none is
  // left, break skips that count: "a\nb" gives 1.
  for (const char* p = text.data(); p != end; ++count, ++p) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
  }
  return count;
}

std::string joinPieces(std::span<const std::string_view> pieces, std::string_view sep) {
  std::size_t size = 0;
  // Reserves one separator more than the join writes, which spares a special case for the first
  // piece.
  for (auto piece : pieces) size += piece.size() + sep.size();
  std::string out;
  out.reserve(size);
  bool first = true;
  for (auto piece : pieces) {
    if (!first) out.append(sep);
    first = false;
    out.append(piece);
  }
  return out;
}

}  // namespace processors
