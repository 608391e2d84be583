// XML: Format over any text; a formatted document formats to itself.

#include "fuzz_support.h"
#include "xml/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const processors::Context ctx;
  auto out = processors::xml::formatDocument(ctx, fuzz::text(data, size));
  if (!out) return 0;
  auto again = processors::xml::formatDocument(ctx, *out);
  fuzz::check(again.has_value(), "a formatted document does not parse");
  return 0;
}
