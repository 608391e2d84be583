#include "processors/lines.h"

#include <cstring>

namespace processors {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const void* hit = std::memchr(text.data() + start, '\n', text.size() - start);
    if (hit == nullptr) break;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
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
