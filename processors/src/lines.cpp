#include "processors/lines.h"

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

std::string joinPieces(std::span<const std::string_view> pieces, std::string_view sep) {
  std::size_t size = 0;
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
