#include "transforms/text_count.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <cstring>

#include "text/utf8.h"
#include "text/white_space.h"

namespace transforms {
namespace {

bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void TextCounter::feedCharacter(char32_t c, bool valid) {
  // A byte that is not UTF-8 stands alone, as a cluster and as a break
  // between clusters.
  bool breaks = true;
  int boundclass = UTF8PROC_BOUNDCLASS_OTHER;
  if (valid && c >= 0x80) boundclass = utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass;
  if (havePrevious_ && valid && previousValid_) {
    if (previousClass_ == UTF8PROC_BOUNDCLASS_OTHER && boundclass == UTF8PROC_BOUNDCLASS_OTHER && c != '\r' &&
        c != '\n' && c >= 0x20) {
      // Between two plain characters there is always a break, and nothing
      // before the first of them matters any more.
      state_ = 0;
    } else if (previous_ < 0x80 && c < 0x80) {
      breaks = !(previous_ == '\r' && c == '\n');
      state_ = 0;
    } else {
      breaks = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous_),
                                                static_cast<utf8proc_int32_t>(c), &state_);
    }
  } else {
    state_ = 0;
  }
  if (breaks) ++counts_.characters;
  const bool space =
      valid && (c < 0x80 ? isAsciiSpace(static_cast<unsigned char>(c)) : text::isWhiteSpace(c));
  if (!space && !inWord_) ++counts_.words;
  inWord_ = !space;
  if (c == '\n' && valid) ++counts_.lines;
  previous_ = c;
  // ASCII controls (and "\r", "\n") are no plain characters.
  previousClass_ = c < 0x80 && c < 0x20 ? UTF8PROC_BOUNDCLASS_CONTROL : boundclass;
  previousValid_ = valid;
  havePrevious_ = true;
}

// The common case of a run of printable ASCII and white space, without a
// call per byte: every byte is a character of its own but the "\n" of a
// "\r\n". Returns where the run ends.
std::size_t TextCounter::feedAscii(std::string_view piece, std::size_t i) {
  if (!havePrevious_ || !previousValid_) {
    feedCharacter(static_cast<unsigned char>(piece[i]), true);
    if (++i == piece.size()) return i;
  }
  std::uint64_t characters = 0, words = 0, lines = 0;
  bool inWord = inWord_;
  unsigned char previous = previous_ < 0x80 ? static_cast<unsigned char>(previous_) : 0;
  const bool previousAscii = previous_ < 0x80;
  std::size_t j = i;
  for (; j < piece.size(); ++j) {
    const auto b = static_cast<unsigned char>(piece[j]);
    if (b >= 0x80) break;
    // The first byte after a character that is not ASCII may join it.
    if (j == i && !previousAscii) break;
    characters += !(b == '\n' && previous == '\r');
    const bool space = isAsciiSpace(b);
    words += !space && !inWord;
    inWord = !space;
    lines += b == '\n';
    previous = b;
  }
  if (j == i) {
    if (static_cast<unsigned char>(piece[i]) >= 0x80) return i;
    feedCharacter(static_cast<unsigned char>(piece[i]), true);
    return i + 1;
  }
  counts_.characters += characters;
  counts_.words += words;
  counts_.lines += lines;
  inWord_ = inWord;
  previous_ = previous;
  previousClass_ = previous < 0x20 ? UTF8PROC_BOUNDCLASS_CONTROL : UTF8PROC_BOUNDCLASS_OTHER;
  state_ = 0;
  return j;
}

void TextCounter::feed(std::string_view piece) {
  counts_.bytes += piece.size();
  std::size_t i = 0;
  if (!partial_.empty()) {
    // Complete the character the last piece ended inside of.
    const std::size_t want = text::utf8::leadLength(static_cast<unsigned char>(partial_[0]));
    while (i < piece.size() && partial_.size() < want && text::utf8::isContinuation(piece[i]))
      partial_.push_back(piece[i++]);
    if (partial_.size() < want && i == piece.size()) return;
    flushPartial();
  }
  while (i < piece.size()) {
    const auto lead = static_cast<unsigned char>(piece[i]);
    if (lead < 0x80) {
      i = feedAscii(piece, i);
      continue;
    }
    const std::size_t want = text::utf8::leadLength(lead);
    if (want > 1 && i + want > piece.size()) {
      // Maybe cut by the piece's end: keep it for the next piece if what is
      // there are continuation bytes.
      bool continues = true;
      for (std::size_t k = i + 1; k < piece.size(); ++k)
        continues = continues && text::utf8::isContinuation(piece[k]);
      if (continues) {
        partial_.assign(piece.substr(i));
        return;
      }
    }
    const auto d = text::utf8::decode(piece, i);
    feedCharacter(d.codePoint, d.valid);
    i += d.length;
  }
}

void TextCounter::flushPartial() {
  for (std::size_t k = 0; k < partial_.size();) {
    const auto d = text::utf8::decode(partial_, k);
    feedCharacter(d.codePoint, d.valid);
    k += d.length;
  }
  partial_.clear();
}

TextCounts TextCounter::finish() {
  flushPartial();
  TextCounts counts = counts_;
  counts.lines += 1;
  return counts;
}

TextCounts countText(std::string_view text) {
  TextCounter counter;
  counter.feed(text);
  return counter.finish();
}

std::string formatCounts(const TextCounts& counts) {
  return fmt::format("Lines {} \u00b7 Words {} \u00b7 Characters {} \u00b7 Bytes {}", counts.lines,
                     counts.words, counts.characters, counts.bytes);
}

}  // namespace transforms
