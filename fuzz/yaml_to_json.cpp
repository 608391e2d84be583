// convert-yaml-to-json: libyaml's events through the in-house reader, then
// the JSON writer.

#include <variant>

#include "fuzz_support.h"
#include "processors/processors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::TextFilter convert =
      std::get<processors::TextFilter>(processors::convertYamlToJson().kind);
  (void)convert(processors::Context{}, fuzz::text(data, size));
  return 0;
}
