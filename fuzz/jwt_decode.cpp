// jwt-decode: three dot-separated parts, two of them URL-safe Base64 that
// may or may not hold JSON.

#include "fuzz_support.h"
#include "processors/structured.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::TextProcessor decode = processors::jwtDecode();
  (void)decode.Filter(processors::Context{}, fuzz::text(data, size));
  return 0;
}
