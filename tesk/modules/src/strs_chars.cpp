/*
 * Text commands that work in characters, lines or words where plain byte positions would not do.
 * Each handler binds its arguments from the front, walks the text with the UTF-8 decoder or
 * searches its bytes, and returns a text, a number or a list; nothing is kept between calls.
 * Searches run on bytes and their offsets are turned into character counts afterwards, while
 * slicing goes the other way, from character positions to byte offsets. Reversal uses grapheme
 * clusters, a larger unit than the single code points counted elsewhere.
 */
#include "strs_chars.h"

#include <utf8proc.h>

#include <algorithm>

#include "common.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace tesk::modules {
namespace {

// Byte offsets of the characters of s, and s.size() at the end: the
// character at index i runs from starts[i] to starts[i + 1].
std::vector<size_t> charStarts(std::string_view s) {
  std::vector<size_t> starts;
  starts.reserve(s.size() + 1);
  for (size_t i = 0; i < s.size(); i += text::utf8::decode(s, i).length) starts.push_back(i);
  starts.push_back(s.size());
  return starts;
}

// For a length of 5, -2 gives 3, -9 gives 0 and 9 gives 5. The result is thus a valid index into
// the offsets of charStarts, whose last entry stands for the end.
int64_t resolve(int64_t p, int64_t len) { return p < 0 ? std::max<int64_t>(0, len + p) : std::min(len, p); }

Result<HostValue> charsCommand(const Context&, CallArgs& args) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  std::vector<std::string> chars;
  // The pieces cover every byte, malformed ones included, so joining them gives s back.
  for (size_t i = 0; i < s.size();) {
    const size_t n = text::utf8::decode(s, i).length;
    chars.emplace_back(s.substr(i, n));
    i += n;
  }
  return hostOf(make<StringListObject>(std::move(chars)));
}

Result<HostValue> countCommand(const Context&, CallArgs& args) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  if (args.nargs() == 0) return static_cast<int64_t>(text::utf8::count(s));
  std::string sub;
  if (auto r = args.bind(&sub); !r) return std::unexpected(r.error());
  // An empty text occurs before every character and at the end.
  if (sub.empty()) return static_cast<int64_t>(text::utf8::count(s) + 1);
  int64_t n = 0;
  // The search resumes after the whole match, so matches do not overlap: "aa" is counted once in
  // "aaa".
  for (size_t at = s.find(sub); at != std::string::npos; at = s.find(sub, at + sub.size())) ++n;
  return n;
}

Result<HostValue> sliceCommand(const Context&, CallArgs& args) {
  std::string s;
  int64_t start = 0;
  if (auto r = args.bind(&s, &start); !r) return std::unexpected(r.error());
  const std::vector<size_t> starts = charStarts(s);
  const auto len = static_cast<int64_t>(starts.size() - 1);
  int64_t end = len;
  if (args.nargs() > 0) {
    if (auto r = args.bind(&end); !r) return std::unexpected(r.error());
  }
  const int64_t from = resolve(start, len), to = resolve(end, len);
  if (to <= from) return std::string();
  // "héllo" has the offsets 0, 1, 3, 4, 5, 6, so characters 1 to 3 are bytes 1 to 4, "él".
  const size_t a = starts[static_cast<size_t>(from)], b = starts[static_cast<size_t>(to)];
  return s.substr(a, b - a);
}

Result<HostValue> indexCommand(const Context&, CallArgs& args) {
  std::string s, sub;
  if (auto r = args.bind(&s, &sub); !r) return std::unexpected(r.error());
  const size_t at = s.find(sub);
  if (at == std::string::npos) return int64_t{-1};
  // In "héllo" the first "l" is at byte 3; the two characters before it make the answer 2.
  return static_cast<int64_t>(text::utf8::count(std::string_view(s).substr(0, at)));
}

Result<HostValue> repeatCommand(const Context&, CallArgs& args) {
  std::string s;
  int64_t n = 0;
  if (auto r = args.bind(&s, &n); !r) return std::unexpected(r.error());
  if (n < 0) return fail("strs:repeat: negative count");
  // Dividing the limit avoids a product that could overflow. With a limit of 10 and 3 bytes, 10 /
  // 3 allows 3 copies. The test for an empty text prevents division by zero.
  if (!s.empty() && static_cast<uint64_t>(n) > kMaxValueBytes / s.size()) return fail(textLimitError());
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) out += s;
  return out;
}

// The grapheme clusters of s, in order; bytes that are not valid UTF-8 are
// clusters of their own.
std::vector<std::string_view> graphemes(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  int32_t state = 0;
  // -1 stands for no valid character before this one.
  int32_t prev = -1;
  for (size_t i = 0; i < s.size();) {
    const text::utf8::Decoded d = text::utf8::decode(s, i);
    const int32_t cp = d.valid ? static_cast<int32_t>(d.codePoint) : -1;
    // utf8proc keeps what it knows of longer sequences in state, so neighbouring pairs must be
    // passed in text order. An "e" and a combining accent get no cut between them; malformed bytes
    // get one on both sides.
    const bool cut = i > 0 && (prev < 0 || cp < 0 || utf8proc_grapheme_break_stateful(prev, cp, &state));
    if (cut) {
      out.push_back(s.substr(start, i - start));
      start = i;
    }
    // What was learned before malformed bytes must not affect the pairs after them.
    if (cp < 0) state = 0;
    prev = cp;
    i += d.length;
  }
  if (start < s.size()) out.push_back(s.substr(start));
  return out;
}

Result<HostValue> reverseCommand(const Context&, CallArgs& args) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  // The clusters are views into s, which must stay alive and unchanged until out is built.
  const auto clusters = graphemes(s);
  std::string out;
  out.reserve(s.size());
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) out.append(*it);
  return out;
}

// The line rule of the processors: "\n" ends a line, a "\r" before it is
// dropped, and a final "\n" adds no empty line.
Result<HostValue> linesCommand(const Context&, CallArgs& args) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  std::vector<std::string> lines;
  std::string_view rest = s;
  // "a\r\nb\n" gives "a" and "b": after the last "\n" nothing remains and the loop ends. An empty
  // text gives no lines.
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return hostOf(make<StringListObject>(std::move(lines)));
}

// Runs of characters that are not Unicode white space.
Result<HostValue> wordsCommand(const Context&, CallArgs& args) {
  std::string s;
  if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
  std::vector<std::string> words;
  // npos means that no word is open; otherwise start is the byte where the current one began.
  size_t start = std::string::npos;
  for (size_t i = 0; i < s.size();) {
    const text::utf8::Decoded d = text::utf8::decode(s, i);
    // Malformed bytes count as part of a word.
    const bool space = d.valid && text::isWhiteSpace(d.codePoint);
    if (space && start != std::string::npos) {
      words.emplace_back(s.substr(start, i - start));
      start = std::string::npos;
    } else if (!space && start == std::string::npos) {
      start = i;
    }
    i += d.length;
  }
  if (start != std::string::npos) words.emplace_back(s.substr(start));
  return hostOf(make<StringListObject>(std::move(words)));
}

}  // namespace

void addCharCommands(Module& m) {
  m["chars"] = charsCommand;
  m["count"] = countCommand;
  m["slice"] = sliceCommand;
  m["index"] = indexCommand;
  m["contains"] = [](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s, sub;
    if (auto r = args.bind(&s, &sub); !r) return std::unexpected(r.error());
    // An empty sub is found at 0, so every text contains it.
    return s.find(sub) != std::string::npos;
  };
  m["repeat"] = repeatCommand;
  m["reverse"] = reverseCommand;
  m["lines"] = linesCommand;
  m["words"] = wordsCommand;
}

}  // namespace tesk::modules
