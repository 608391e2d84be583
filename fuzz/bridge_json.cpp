// The page bridge's JSON reader and writer (app/src/bridge/bridge_json.*),
// built from its one source without the window around it. It must read
// what the general-purpose library reads, to the same value, within its
// nesting limit (the library is laxer only about a NUL, see below); and what it writes must be JSON that
// reads back and writes again to the same text.

#include "bridge_json.h"

#include <algorithm>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using app::Json;
  const std::string_view input = fuzz::text(data, size);
  auto ours = app::bridge::parseJson(input);

  // The library stops at a NUL as at the end of its input; the bridge
  // rightly calls what follows stray text.
  const bool hasNul = input.find('\0') != std::string_view::npos;
  const auto opened = static_cast<std::size_t>(std::count(input.begin(), input.end(), '[') +
                                               std::count(input.begin(), input.end(), '{'));
  // The library refuses bytes that are not UTF-8, which the bridge reads
  // as they are and replaces when writing.
  bool libraryReads = false;
  if (!hasNul && opened <= app::bridge::kMaxJsonDepth) {
    const Json library = Json::parse(input.begin(), input.end(), nullptr, false);
    libraryReads = !library.is_discarded();
    if (libraryReads) {
      fuzz::check(ours.has_value(), "rejects what the library reads");
      fuzz::check(*ours == library, "reads another value than the library");
    }
  }
  if (!ours) return 0;

  std::string written;
  app::bridge::appendJson(written, *ours);
  fuzz::check(!Json::parse(written, nullptr, false).is_discarded(), "writes text the library cannot read");
  auto again = app::bridge::parseJson(written);
  fuzz::check(again.has_value(), "cannot read its own text");
  std::string rewritten;
  app::bridge::appendJson(rewritten, *again);
  if (libraryReads) {
    fuzz::check(rewritten == written, "its own text writes back differently");
  }
  // Otherwise two keys may differ only in bytes that are not UTF-8 and
  // become one key once those are replaced; from then on the text is
  // stable.
  auto third = app::bridge::parseJson(rewritten);
  fuzz::check(third.has_value(), "cannot read its own text");
  std::string rewrittenAgain;
  app::bridge::appendJson(rewrittenAgain, *third);
  fuzz::check(rewrittenAgain == rewritten, "its own text writes back differently");
  return 0;
}
