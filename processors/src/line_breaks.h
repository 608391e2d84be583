#pragma once

// Lines with the text's own line breaks, for the line processors that
// keep the breaks as they were: "\n" or "\r\n", and a final one only when
// the text had one.
//
// Reordering processors (reverse, shuffle, the sorts, counting) read the
// lines without their breaks and write them back joined by the text's
// break: "\r\n" when its first line break is one, "\n" otherwise; a text
// that mixes the two comes back with the first kind throughout. A final
// line break is not a line of its own: "a\nb\n" holds two lines, and so
// does its reversal "b\na\n"; an empty text holds none.
//
//   LineList lines = listLines(text);
//   std::reverse(lines.lines.begin(), lines.lines.end());
//   putLines(sink, lines, [&](std::size_t i, OutputSink& out) { return out.put(lines.lines[i]); });

#include <string_view>
#include <vector>

#include "processors/lines.h"
#include "processors/streamed.h"

namespace processors {

struct LineList {
  std::vector<std::string_view> lines;  // without their "\n" or "\r\n"
  std::string_view lineBreak = "\n";
  bool finalBreak = false;
};

inline LineList listLines(std::string_view text) {
  LineList list;
  const std::size_t first = text.find('\n');
  if (first != std::string_view::npos && first > 0 && text[first - 1] == '\r') list.lineBreak = "\r\n";
  list.finalBreak = text.ends_with('\n');
  list.lines.reserve(countLineBreaks(text) + 1);
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      list.lines.push_back(text);  // a "\r" at the very end is not a break
      break;
    }
    list.lines.push_back(text.substr(0, nl > 0 && text[nl - 1] == '\r' ? nl - 1 : nl));
    text.remove_prefix(nl + 1);
  }
  return list;
}

// Writes count lines, each by put(i, out), joined by the list's break and
// followed by one when the text ended in one; false once the sink's
// writer has failed.
template <typename Put>
bool putLines(OutputSink& out, const LineList& list, std::size_t count, Put&& put) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && !out.put(list.lineBreak)) return false;
    if (!put(i, out)) return false;
  }
  if (count > 0 && list.finalBreak) return out.put(list.lineBreak);
  return true;
}

}  // namespace processors
