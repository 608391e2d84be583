// jwt-decode: three dot-separated parts, two of them URL-safe Base64 that
// may or may not hold JSON.

#include <variant>

#include "fuzz_support.h"
#include "processors/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::TextFilter decode =
      std::get<processors::TextFilter>(processors::textProcessors().find("jwt-decode")->kind);
  (void)decode(processors::Context{}, fuzz::text(data, size));
  return 0;
}
