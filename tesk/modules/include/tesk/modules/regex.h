#pragma once

// Compiling a regular expression the one way the scratch pad accepts them:
// RE2 syntax, UTF-8 text, leftmost-first matching, with the engine's own
// error texts behind "error parsing regexp: ". The Tesk re module and the
// "Keep Substring Matching" processor both compile through here, so a
// pattern means the same and fails with the same words in either place.
//
//   auto re = tesk::modules::compileRegex("[0-9]+");
//   if (!re) show(re.error());            // "error parsing regexp: ..."
//   else RE2::PartialMatch(line, **re);
//
// \C (any single byte) is refused: it can cut a character in two and write
// invalid UTF-8 into the document. Line commands with an ignore-case flag
// (sed-style Replace's I) pass caseSensitive = false.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace tesk::modules {

// The compiled pattern, or the message for the user.
std::expected<std::shared_ptr<const re2::RE2>, std::string> compileRegex(std::string_view pattern,
                                                                         bool caseSensitive = true);

}  // namespace tesk::modules
