// CSV: To JSON over any text: what it writes is one JSON document.

#include <variant>

#include "fuzz_support.h"
#include "json/documents.h"
#include "processors/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::TextFilter filter =
      std::get<processors::TextFilter>(processors::textProcessors().find("csv-to-json")->kind);
  const processors::Context ctx;
  auto out = filter(ctx, fuzz::text(data, size));
  if (!out) return 0;
  std::string again;
  fuzz::check(processors::json::formatDocument(ctx, out->output, again, false).has_value(),
              "CSV to JSON wrote text that is not JSON");
  return 0;
}
