#pragma once

// Counting a text as a reader sees it: lines, words, characters, bytes.
//
//   lines       the pieces between line feeds: the line feeds plus one
//               (the empty text is one line, as "Lines: Count" has it);
//   words       maximal runs of characters that are not white space (the
//               Unicode White_Space property), as `wc -w` counts;
//   characters  user-perceived characters: extended grapheme clusters
//               (utf8proc), so "e" and a combining accent are one, an
//               emoji with modifiers is one, "\r\n" is one; a byte that is
//               not UTF-8 is one of its own;
//   bytes       UTF-8 bytes.
//
// The counter takes the text in pieces cut anywhere (a character split
// between two pieces is put back together), so a file is counted in
// constant memory. ASCII goes through a fast path: two ASCII characters
// are always separate clusters, except a "\r" before a "\n".

#include <cstdint>
#include <string>
#include <string_view>

namespace transforms {

struct TextCounts {
  std::uint64_t lines = 0;
  std::uint64_t words = 0;
  std::uint64_t characters = 0;
  std::uint64_t bytes = 0;
};

class TextCounter {
 public:
  void feed(std::string_view piece);
  TextCounts finish();

 private:
  void feedCharacter(char32_t c, bool valid);
  void flushPartial();
  std::size_t feedAscii(std::string_view piece, std::size_t i);

  TextCounts counts_;
  std::string partial_;    // the start of a character the next piece completes
  char32_t previous_ = 0;  // the last character, for the cluster rule
  bool havePrevious_ = false;
  bool previousValid_ = true;
  std::int32_t state_ = 0;  // utf8proc's cluster state
  int previousClass_ = 0;   // the grapheme boundary class of previous_
  bool inWord_ = false;
};

TextCounts countText(std::string_view text);

// "Lines 3 · Words 12 · Characters 60 · Bytes 64".
std::string formatCounts(const TextCounts& counts);

}  // namespace transforms
