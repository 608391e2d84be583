#pragma once

// The answer of "Lines: Replace…": a substitution in the form sed writes
// it, s/PATTERN/REPLACEMENT/FLAGS, read once and applied to each line.
//
// The delimiter is the character after the "s" (any but a backslash or a
// line break: "s|/usr|/opt|" needs no escapes); a backslash before it
// makes it literal in the pattern and the replacement. The pattern is an
// RE2 expression (tesk/modules/regex.h). In the replacement, "&" and "\0" stand
// for the whole match, "\1" to "\9" for the groups, "\&" and "\\" for
// themselves, "\n" and "\t" for a line feed and a tab. Flags: "g" replaces
// every match instead of the first, "i" ignores case.
//
// Matches are found as sed finds them: left to right, never overlapping,
// and an empty match right after the previous match is skipped
// ("s/x*/-/g" turns "abxd" into "-a-b-d-").
//
// A malformed answer fails saying where, columns counting characters
// from 1: "the replacement has no closing / (column 9)".
//
//   auto sub = parseSedReplace("s/(\\w+)@/\\1 at /g");
//   if (sub) sub->apply(line, out);

#include <re2/re2.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "processors/error.h"

namespace processors {

class SedReplace {
 public:
  // Appends line to out with the substitution applied.
  void apply(std::string_view line, std::string& out) const;

 private:
  friend std::expected<SedReplace, Error> parseSedReplace(std::string_view answer);
  std::shared_ptr<const RE2> re_;
  std::string rewrite_;  // in RE2's rewrite syntax: \0 to \9 and \\ (re2.h)
  int groups_ = 0;       // how many of the groups the rewrite uses, plus one
  bool global_ = false;
};

std::expected<SedReplace, Error> parseSedReplace(std::string_view answer);

}  // namespace processors
