/*
 * Compiles a pattern into a shared RE2 object or an error text. Patterns holding a live \C are
 * turned away by a scan before RE2 sees them.
 */
#include "tesk/modules/regex.h"

#include <re2/re2.h>

namespace tesk::modules {
namespace {

// Text between \Q and \E is literal, so a \C there is left alone.
bool hasAnyByteEscape(std::string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    const char c = pattern[i + 1];
    if (c == 'C') return true;
    if (c == 'Q') {
      const size_t end = pattern.find("\\E", i + 2);
      if (end == std::string_view::npos) return false;
      i = end;
    }
    // Steps past the escaped character too, so in `\\C` the second backslash does not start an
    // escape and the C is plain text.
    ++i;
  }
  return false;
}

}  // namespace

std::expected<std::shared_ptr<const re2::RE2>, std::string> compileRegex(std::string_view pattern,
                                                                         bool caseSensitive) {
  if (hasAnyByteEscape(pattern))
    return std::unexpected("error parsing regexp: invalid escape sequence: `\\C`");
  RE2::Options options;
  // The caller gets the error as text, so RE2 need not log it as well.
  options.set_log_errors(false);
  options.set_case_sensitive(caseSensitive);
  auto re = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) return std::unexpected("error parsing regexp: " + re->error());
  return re;
}

}  // namespace tesk::modules
