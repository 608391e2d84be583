/*
 * Runs a JSON value through a scanner whose sink writes straight into the caller's string, so both
 * functions note the starting length and cut back to it when scanning fails.
 */
#include "json/format.h"

#include "json/scanner.h"

namespace processors::json {

std::expected<void, Error> appendCompact(std::string& out, std::string_view text) {
  const std::size_t before = out.size();
  CompactSink sink(out);
  Scanner<CompactSink> scanner(sink);
  if (!scanner.feed(text) || !scanner.finish()) {
    out.resize(before);
    return fail(scanner.error());
  }
  return {};
}

std::expected<void, Error> appendIndented(std::string& out, std::string_view text) {
  const std::size_t before = out.size();
  IndentSink sink(out);
  Scanner<IndentSink> scanner(sink);
  if (!scanner.feed(text) || !scanner.finish()) {
    out.resize(before);
    return fail(scanner.error());
  }
  // valueEnd() points into text itself, so the remainder can be copied as a range.
  out.append(scanner.valueEnd(), text.data() + text.size());
  return {};
}

}  // namespace processors::json
