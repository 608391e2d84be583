/*
 * Turns an answer such as s/a/b/g into a compiled RE2 expression plus a rewrite string, then
 * applies the pair to one line at a time. Parsing moves a single byte offset from left to right,
 * and error columns are worked out from such offsets. Flags are read before the pattern is
 * compiled, and the pattern is compiled before the replacement is translated, because case
 * sensitivity is a compile option and group references are checked against the compiled pattern.
 * Applying leaves the parsed object unchanged, so one parse serves many lines.
 */
#include "sed_replace.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "tesk/modules/regex.h"
#include "text/utf8.h"

namespace processors {

namespace {

// The column of the byte at offset, in characters from 1.
std::size_t columnOf(std::string_view answer, std::size_t offset) {
  return text::utf8::count(answer.substr(0, std::min(offset, answer.size()))) + 1;
}

std::unexpected<Error> failAt(std::string_view answer, std::size_t offset, std::string_view what) {
  return fail(fmt::format("{} (column {})", what, columnOf(answer, offset)));
}

// The part from at up to the next unescaped delimiter; at is left on the
// delimiter, or at the end when there is none.
struct Part {
  std::string_view text;
  bool closed;
};
Part readPart(std::string_view answer, std::size_t& at, char delimiter) {
  const std::size_t start = at;
  // An escape is stepped over as a pair, so the slash in a\/b does not end the part, while in a\\/
  // the pair is the two backslashes and the slash does. A backslash that is the last byte advances
  // by one, which keeps at within the answer.
  while (at < answer.size() && answer[at] != delimiter)
    at += answer[at] == '\\' && at + 1 < answer.size() ? 2 : 1;
  return {answer.substr(start, at - start), at < answer.size()};
}

}  // namespace

std::expected<SedReplace, Error> parseSedReplace(std::string_view answer) {
  constexpr std::string_view kForm = "write the substitution as s/PATTERN/REPLACEMENT/FLAGS";
  if (answer.empty() || answer[0] != 's') return failAt(answer, 0, kForm);
  if (answer.size() < 2) return failAt(answer, 1, "the delimiter is missing after s; " + std::string(kForm));
  const char delimiter = answer[1];
  // Parts are scanned byte by byte, so a delimiter of several UTF-8 bytes could not be matched as
  // one character.
  if (delimiter == '\\' || delimiter == '\n' || static_cast<unsigned char>(delimiter) >= 0x80)
    return failAt(answer, 1, "the delimiter after s must be one ASCII character other than a backslash");
  const std::string d(1, delimiter);

  std::size_t at = 2;
  const std::size_t patternAt = at;
  const Part pattern = readPart(answer, at, delimiter);
  // With nothing to close the part, at equals the answer's size, so s/a is reported at column 4,
  // one past its last character.
  if (!pattern.closed) return failAt(answer, at, "the pattern has no closing " + d);
  if (pattern.text.empty()) return failAt(answer, patternAt, "the pattern is empty");
  ++at;
  const std::size_t replacementAt = at;
  const Part replacement = readPart(answer, at, delimiter);
  if (!replacement.closed) return failAt(answer, at, "the replacement has no closing " + d);
  ++at;

  SedReplace sub;
  bool caseSensitive = true;
  for (; at < answer.size(); ++at) {
    if (answer[at] == 'g') {
      sub.global_ = true;
    } else if (answer[at] == 'i') {
      caseSensitive = false;
    } else {
      const auto c = text::utf8::decode(answer, at);
      std::string flag(answer.substr(at, c.length));
      return failAt(answer, at,
                    fmt::format("unknown flag '{}'; the flags are g (every match) and i (ignore case)",
                                flag == "\n" ? "\\n" : flag));
    }
  }

  // The pattern with escaped delimiters made literal.
  std::string expression;
  // An escaped delimiter is quoted for RE2, so s|a\|b|x| looks for the text a|b rather than for a
  // or b. Other escapes are copied as pairs for RE2 to interpret.
  for (std::size_t i = 0; i < pattern.text.size(); ++i) {
    if (pattern.text[i] == '\\' && i + 1 < pattern.text.size()) {
      if (pattern.text[i + 1] == delimiter) {
        expression += RE2::QuoteMeta(d);
      } else {
        expression.append(pattern.text.substr(i, 2));
      }
      ++i;
      continue;
    }
    expression += pattern.text[i];
  }
  auto re = tesk::modules::compileRegex(expression, caseSensitive);
  if (!re) return fail(std::move(re.error()));
  sub.re_ = std::move(*re);
  const int groups = sub.re_->NumberOfCapturingGroups();

  int highest = 0;
  const std::string_view r = replacement.text;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const char c = r[i];
    if (c == '&') {
      sub.rewrite_ += "\\0";
    } else if (c != '\\') {
      sub.rewrite_ += c;
    } else {
      const char e = r[++i];  // readPart never ends a part on a lone backslash
      if (e >= '0' && e <= '9') {
        // The index already stands on the digit, so the error offset subtracts one to point at the
        // backslash: s/a/\1/ fails at column 5.
        if (e - '0' > groups)
          return failAt(
              answer, replacementAt + i - 1,
              fmt::format("\\{} refers to a group the pattern does not have (it has {})", e, groups));
        highest = std::max(highest, e - '0');
        sub.rewrite_ += '\\';
        sub.rewrite_ += e;
      } else if (e == '\\') {
        // Stays doubled because Rewrite reads a single backslash as the start of an escape.
        sub.rewrite_ += "\\\\";
      } else if (e == '&' || e == delimiter) {
        // Tested before n and t, so with n as the delimiter, \n gives the letter n and not a line
        // feed.
        sub.rewrite_ += e;
      } else if (e == 'n') {
        sub.rewrite_ += '\n';
      } else if (e == 't') {
        sub.rewrite_ += '\t';
      } else {
        const auto ch = text::utf8::decode(r, i);
        return failAt(answer, replacementAt + i - 1,
                      fmt::format("unknown escape \\{} in the replacement; write \\\\ for a backslash",
                                  r.substr(i, ch.length)));
      }
    }
  }
  // Match counts the whole match as entry 0, so a highest reference of \2 needs 3 entries, and \9
  // needs the 10 that the array in apply holds.
  sub.groups_ = highest + 1;
  return sub;
}

void SedReplace::apply(std::string_view line, std::string& out) const {
  std::array<re2::StringPiece, 10> match;
  const re2::StringPiece text(line.data(), line.size());
  std::size_t at = 0;
  const char* lastEnd = nullptr;  // where the previous replaced match ended
  while (at <= line.size()) {
    // The whole line is passed with a start offset, not a shortened view, so that ^ and \b still
    // take account of the text before at.
    if (!re_->Match(text, at, line.size(), RE2::UNANCHORED, match.data(), groups_)) break;
    const std::size_t start = static_cast<std::size_t>(match[0].data() - line.data());
    out.append(line.substr(at, start - at));
    if (match[0].empty() && match[0].data() == lastEnd) {
      // An empty match right after a replaced one: step over one character.
      if (start >= line.size()) {
        at = line.size();
        break;
      }
      const std::size_t n = text::utf8::decode(line, start).length;
      out.append(line.substr(start, n));
      at = start + n;
      continue;
    }
    re_->Rewrite(&out, rewrite_, match.data(), groups_);
    at = start + match[0].size();
    lastEnd = match[0].data() + match[0].size();
    // Without g, one replacement is enough, and the append after the loop copies the rest of the
    // line.
    if (!global_) break;
    if (match[0].empty()) {
      // An empty match leaves at where it was, so the next character is copied whole before the
      // search goes on.
      if (at >= line.size()) break;
      const std::size_t n = text::utf8::decode(line, at).length;
      out.append(line.substr(at, n));
      at += n;
    }
  }
  if (at < line.size()) out.append(line.substr(at));
}

}  // namespace processors
