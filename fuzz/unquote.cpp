// unquote over any text, and the promise of the quote filter: quoting then
// unquoting gives back every byte.

#include "fuzz_support.h"
#include "processors/processors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  (void)processors::unquoteText(input);

  auto back = processors::unquoteText(processors::quoteText(input));
  fuzz::check(back.has_value(), "quoted text does not unquote");
  fuzz::check(*back == input, "quoted text unquotes to other bytes");
  return 0;
}
