// JSON string literals (transforms/json_string.h). Reading any bytes never
// crashes; a text that escapes reads back to itself.

#include "transforms/json_string.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  (void)transforms::jsonUnescapeString(input);
  if (auto literal = transforms::jsonEscapeString(input)) {
    auto back = transforms::jsonUnescapeString(*literal);
    fuzz::check(back.has_value(), "an escaped literal does not read");
    // Reading trims white space around the literal only, never inside it.
    fuzz::check(*back == input, "an escaped literal reads as other text");
  }
  return 0;
}
