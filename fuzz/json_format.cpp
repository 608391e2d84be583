// format-json over any text, and the one-value forms behind it: when a
// value can be indented it can be compacted, and the indented text compacts
// to the same bytes (both keep every token as it was written).

#include "fuzz_support.h"
#include "json/format.h"
#include "processors/processors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  (void)processors::formatJsonLines(input);

  std::string indented;
  const bool indents = processors::json::appendIndented(indented, input).has_value();
  std::string compact;
  const bool compacts = processors::json::appendCompact(compact, input).has_value();
  fuzz::check(indents == compacts, "indenting and compacting disagree on whether the text is JSON");
  if (indents) {
    std::string again;
    fuzz::check(processors::json::appendCompact(again, indented).has_value(),
                "indented text does not compact");
    fuzz::check(again == compact, "indented text compacts to other bytes");
  }
  return 0;
}
