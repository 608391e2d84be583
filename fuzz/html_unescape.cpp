// HTML character references (transforms/html.h). Unescaping any bytes
// never crashes and never reads past the text; escaping and then
// unescaping gives the text back.

#include "fuzz_support.h"
#include "transforms/html.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  (void)transforms::htmlUnescape(input);
  fuzz::check(transforms::htmlUnescape(transforms::htmlEscape(input)) == input,
              "escaped text does not unescape to itself");
  return 0;
}
