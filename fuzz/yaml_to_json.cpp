// convert-yaml-to-json: libyaml's events through the in-house reader, then
// the JSON writer.

#include <variant>

#include "fuzz_support.h"
#include "processors/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const processors::TextFilter convert =
      std::get<processors::TextFilter>(processors::textProcessors().find("convert-yaml-to-json")->kind);
  (void)convert(processors::Context{}, fuzz::text(data, size));
  return 0;
}
