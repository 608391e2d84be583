#pragma once

// The two line rules shared by the processors.
//
// splitLines cuts at every "\n" and keeps everything: n line breaks give
// n + 1 pieces, so joining the pieces with "\n" gives the text back.
// readLines reads lines the way a line reader does: the "\n" (and a "\r"
// right before it) ends a line and is dropped, and a text ending in "\n"
// has no empty last line. Lines of any length are read whole.
//
// Both return views into the text, which must outlive them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace processors {

std::vector<std::string_view> splitLines(std::string_view text);

// Calls visit(piece) for each piece of splitLines(text), without building
// the list: for callers that keep something else per piece.
template <typename Visit>
void forEachSplitPiece(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    visit(text.substr(start, end - start));
    start = end + 1;
  }
  visit(text.substr(start));
}
std::vector<std::string_view> readLines(std::string_view text);

// Calls visit(line) for each line of readLines(text), without building the
// list: for callers that see texts of millions of short lines. Stops early
// when visit returns false.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!visit(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

// The number of "\n" in text (a byte loop does not vectorise; memchr does).
std::size_t countLineBreaks(std::string_view text);

// The pieces joined with sep between them and nothing after the last.
std::string joinPieces(std::span<const std::string_view> pieces, std::string_view sep = "\n");

}  // namespace processors
