// The whole-document JSON readers: Format Document, Sort Keys and To CSV
// over any text. Formatting and sorting agree on what is JSON, and both
// outputs are fixed points: formatting them again gives them back.

#include "fuzz_support.h"
#include "json/documents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const processors::Context ctx;
  std::string formatted, sorted;
  const bool formats = processors::json::formatDocument(ctx, input, formatted, false).has_value();
  const bool sorts = processors::json::formatDocument(ctx, input, sorted, true).has_value();
  fuzz::check(formats == sorts, "formatting and sorting keys disagree on whether the text is JSON");
  if (formats) {
    std::string again;
    fuzz::check(
        processors::json::formatDocument(ctx, formatted, again, false).has_value() && again == formatted,
        "a formatted document formats to other bytes");
    again.clear();
    fuzz::check(processors::json::formatDocument(ctx, sorted, again, true).has_value() && again == sorted,
                "a sorted document sorts to other bytes");
  }
  (void)processors::json::toCsv(ctx, input);
  return 0;
}
